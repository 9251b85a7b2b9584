// A small FLIC writer for benchmark inputs. It encodes pictures of palette
// indices as the chunk types a real animation uses and writes files that
// other FLIC decoders read too:
//
//   file header (128 bytes), then frames: DWORD size, WORD 0xF1FA,
//   WORD chunk count, 8 zero bytes, then chunks: DWORD size, WORD type,
//   payload, padded to an even size.
//
// Frame 1 stands directly behind the header; no ring frame is written and
// the flags are 0, so a player goes round to frame 1 after the last frame.
// Widths used with FLI_COPY and DELTA_FLC must be even (FLI_COPY also a
// multiple of 4, the row length other decoders insist on).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/Bytes.h"

// Payload encoders. Pictures are rows of `width` bytes, top row first.
Bytes encodeColor(const std::uint8_t* palette768, bool sixBitComponents);
Bytes encodeByteRun(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height);
Bytes encodeCopy(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height);
// Deltas from `previous` to `current`; an unchanged picture gives a payload
// that changes nothing.
Bytes encodeDeltaFli(const std::uint8_t* previous, const std::uint8_t* current, std::uint32_t width,
                     std::uint32_t height);
Bytes encodeDeltaFlc(const std::uint8_t* previous, const std::uint8_t* current, std::uint32_t width,
                     std::uint32_t height);

class FlicEncoder {
 public:
  // speed: milliseconds per frame for FLC, 1/70 s for FLI.
  FlicEncoder(bool flc, std::uint32_t width, std::uint32_t height, std::uint32_t speed);

  void beginFrame();
  void addChunk(std::uint16_t type, const Bytes& payload);
  void endFrame();

  // The whole file, header filled in.
  Bytes finish();

 private:
  bool flc;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t speed;
  std::uint32_t frames = 0;
  std::uint32_t frame2Offset = 0;
  std::size_t frameStart = 0;
  std::uint16_t chunksInFrame = 0;
  Bytes out;
};
