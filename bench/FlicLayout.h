// A structure walk of a FLIC file held in memory, independent of the
// module: the header fields, and the frames in the order a player meets
// them, each with its chunks. The benchmarks use it to know how many frames
// a loop has, which chunks will be decoded (postage stamps allocate) and
// where FLI_COPY payloads lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FlicChunkInfo {
  std::uint32_t offset = 0;  // of the chunk header
  std::uint32_t size = 0;
  std::uint16_t type = 0;
};

struct FlicFrameInfo {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::vector<FlicChunkInfo> chunks;

  std::uint32_t count(std::uint16_t type) const;
};

struct FlicLayout {
  bool flc = false;
  std::uint32_t frameCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool looped = false;  // header flags 3: a ring frame should follow frame N
  // frames[0] is frame 1, frames[frameCount - 1] frame N; a ring frame, when
  // there is one, is frames[frameCount].
  std::vector<FlicFrameInfo> frames;
  bool hasRing = false;
  std::string problem;  // empty when every frame of the header was found

  // Chunks of `type` decoded by advance(1) frameCount times after open:
  // frames 2..N, then the ring frame, or frame 1 again.
  std::uint32_t countInLoop(std::uint16_t type) const;
};

FlicLayout walkFlic(const std::uint8_t* data, std::size_t size);
