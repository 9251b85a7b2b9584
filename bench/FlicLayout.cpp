/*
 * Follows the size fields from header to header, never looking into a chunk's payload. walkFlic
 * checks the file header and then calls readFrame at a running offset. On trouble it stops, keeps
 * the frames found so far and puts the reason in problem. The counting methods work on that
 * collected list alone.
 */
#include "FlicLayout.h"

#include "decode/ChunkTypes.h"

namespace {

std::uint32_t word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t dword(const std::uint8_t* p) { return word(p) | word(p + 2) << 16; }

// The frame at `offset`, or false when no frame header stands there.
bool readFrame(const std::uint8_t* data, std::size_t size, std::uint64_t offset,
               FlicFrameInfo& frame) {
  // The 16 header bytes must fit before the type is read. Offsets are 64-bit, so adding 32-bit
  // sizes cannot wrap past this test.
  if (offset + 16 > size || word(data + offset + 4) != FRAME_TYPE) return false;
  frame.offset = static_cast<std::uint32_t>(offset);
  frame.size = dword(data + offset);
  const std::uint32_t chunks = word(data + offset + 6);
  std::uint64_t at = offset + 16;
  for (std::uint32_t i = 0; i < chunks && at + 6 <= size; ++i) {
    FlicChunkInfo chunk;
    chunk.offset = static_cast<std::uint32_t>(at);
    chunk.size = dword(data + at);
    chunk.type = static_cast<std::uint16_t>(word(data + at + 4));
    frame.chunks.push_back(chunk);
    if (chunk.size < 6) break;  // the reader stops its walk there too
    at += chunk.size;
  }
  return true;
}

}  // namespace

std::uint32_t FlicFrameInfo::count(std::uint16_t type) const {
  std::uint32_t n = 0;
  for (const FlicChunkInfo& chunk : chunks) n += chunk.type == type ? 1 : 0;
  return n;
}

std::uint32_t FlicLayout::countInLoop(std::uint16_t type) const {
  std::uint32_t n = 0;
  // With 3 frames this counts frames[1] and frames[2]; the last step of the loop then adds
  // frames[3] if it is a ring, else frames[0]. A single-frame file gives 0.
  for (std::size_t i = 1; i < frames.size() && i < frameCount; ++i) n += frames[i].count(type);
  if (frameCount > 1 && !frames.empty())
    n += hasRing ? frames[frameCount].count(type) : frames[0].count(type);
  return n;
}

FlicLayout walkFlic(const std::uint8_t* data, std::size_t size) {
  FlicLayout layout;
  if (size < 128) {
    layout.problem = "shorter than a file header";
    return layout;
  }
  const std::uint32_t magic = word(data + 4);
  if (magic != FLI_MAGIC && magic != FLC_MAGIC) {
    layout.problem = "no FLIC magic";
    return layout;
  }
  layout.flc = magic == FLC_MAGIC;
  layout.frameCount = word(data + 6);
  layout.width = word(data + 8);
  layout.height = word(data + 10);
  layout.looped = word(data + 14) == 3;
  std::uint64_t offset = 128;
  // An offset below 128 would point into the header itself, so the default stays.
  if (layout.flc && dword(data + 80) >= 128) offset = dword(data + 80);
  for (std::uint32_t i = 0; i < layout.frameCount; ++i) {
    FlicFrameInfo frame;
    if (!readFrame(data, size, offset, frame)) {
      layout.problem = "frame " + std::to_string(i + 1) + " not found";
      return layout;
    }
    offset += frame.size;
    layout.frames.push_back(std::move(frame));
    // A zero size would leave offset in place and read the same frame again.
    if (layout.frames.back().size == 0) {
      layout.problem = "frame of size 0";
      return layout;
    }
  }
  if (layout.looped) {
    FlicFrameInfo ring;
    if (readFrame(data, size, offset, ring)) {
      layout.frames.push_back(std::move(ring));
      layout.hasRing = true;
    }
  }
  return layout;
}
