// Files made to cost a host as much as a few hundred bytes can ask for:
// a frame record of size 0, the largest headers, postage stamps sized far
// above their image, frames of 1 ms, many large frames with no data. Each
// is generated here; none is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/FlicBuilder.h"

namespace hostile {

// A frame of a few bytes that clears the whole image (a BLACK chunk).
inline Bytes blackFrame(const FrameFields& fields = {}) { return frame({chunk(BLACK)}, fields); }

// A PSTAMP chunk asking for a stamp of width x height with no pixels.
inline Bytes stampChunk(std::uint16_t width, std::uint16_t height) {
  Bytes payload;
  payload.u16(height).u16(width).u16(1).u32(6).u16(99);
  return chunk(PSTAMP, payload);
}

// 640 x 480 of 3000 frames whose frame 2 says it is 0 bytes long: a reader
// that follows it takes frames 3 to 3000 from the same place.
inline std::vector<std::uint8_t> frameOfSize0() {
  return flicFile({.frames = 3000, .width = 640, .height = 480, .speed = 10},
                  {blackFrame(), blackFrame({.size = 0})});
}

// A header of width x height whose frame 1 clears the whole image.
inline std::vector<std::uint8_t> largeHeader(std::uint16_t width, std::uint16_t height) {
  return flicFile({.frames = 2, .width = width, .height = height}, {blackFrame(), frame({})});
}

// A 320 x 200 image whose frame 1 holds a stamp of width x height.
inline std::vector<std::uint8_t> largeStamp(std::uint16_t width, std::uint16_t height) {
  return flicFile({.frames = 2, .width = 320, .height = 200},
                  {frame({chunk(BLACK), stampChunk(width, height)}), frame({})});
}

// frames frames of width x height, each cleared (BLACK) and shown for 1 ms.
inline std::vector<std::uint8_t> fastFrames(std::uint16_t width, std::uint16_t height,
                                            std::uint16_t frames) {
  return flicFile({.frames = frames, .width = width, .height = height, .speed = 1},
                  std::vector<Bytes>(frames, blackFrame()));
}

// 300 frames of 4000 x 4000 of 16 bytes each (4.8 GB of RGB in 5 KB).
inline std::vector<std::uint8_t> manyLargeFrames() {
  return flicFile({.frames = 300, .width = 4000, .height = 4000},
                  std::vector<Bytes>(300, frame({})));
}

}  // namespace hostile
