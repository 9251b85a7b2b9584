// Builds FLIC files for tests field by field, so that a test states the
// bytes it means. All fields are little-endian, as in the format.
//
//   auto file = flicFile({.frames = 2, .width = 4, .height = 2},
//                        {frame({chunk(COLOR_256, Bytes().u16(1).u8(0).u8(1).rgb(1, 2, 3))}),
//                         frame({})});
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "decode/ChunkTypes.h"
#include "support/Bytes.h"

// count bytes first, first + 1, ... (modulo 256): values that show where
// each one landed.
inline std::vector<std::uint8_t> sequence(std::size_t count, std::uint32_t first) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((first + i) & 0xFF);
  return out;
}

struct HeaderFields {
  std::uint16_t magic = FLC_MAGIC;
  std::uint16_t frames = 1;
  std::uint16_t width = 4;
  std::uint16_t height = 2;
  std::uint16_t depth = 8;
  std::uint16_t flags = 0;
  std::uint32_t speed = 66;
  std::uint16_t aspectX = 1;
  std::uint16_t aspectY = 1;
  std::optional<std::uint32_t> frame1Offset;  // default: 128
};

// A chunk: DWORD size (6 + payload unless given), WORD type, payload.
inline Bytes chunk(std::uint16_t type, const Bytes& payload = {},
                   std::optional<std::uint32_t> size = std::nullopt) {
  Bytes out;
  out.u32(size.value_or(static_cast<std::uint32_t>(6 + payload.size()))).u16(type).append(payload);
  return out;
}

struct FrameFields {
  std::optional<std::uint32_t> size;        // default: 16 + the chunks
  std::optional<std::uint16_t> chunkCount;  // default: the chunks given
  std::uint16_t type = FRAME_TYPE;
};

// A frame: DWORD size, WORD type, WORD chunk count, 8 reserved bytes, chunks.
inline Bytes frame(const std::vector<Bytes>& chunks, const FrameFields& fields = {}) {
  Bytes body;
  for (const Bytes& c : chunks) body.append(c);
  Bytes out;
  out.u32(fields.size.value_or(static_cast<std::uint32_t>(16 + body.size())))
      .u16(fields.type)
      .u16(fields.chunkCount.value_or(static_cast<std::uint16_t>(chunks.size())))
      .repeat(0, 8)
      .append(body);
  return out;
}

// The 128-byte file header.
inline Bytes flicHeader(const HeaderFields& h, std::uint32_t fileSize) {
  Bytes out;
  out.u32(fileSize).u16(h.magic).u16(h.frames).u16(h.width).u16(h.height).u16(h.depth).u16(h.flags);
  out.u32(h.speed);
  out.repeat(0, 38 - out.size()).u16(h.aspectX).u16(h.aspectY);
  out.repeat(0, 80 - out.size()).u32(h.frame1Offset.value_or(128));
  out.repeat(0, 128 - out.size());
  return out;
}

// A whole file: the header, then the frames back to back.
inline Bytes flicFile(const HeaderFields& h, const std::vector<Bytes>& frames) {
  Bytes body;
  for (const Bytes& f : frames) body.append(f);
  Bytes out = flicHeader(h, static_cast<std::uint32_t>(128 + body.size()));
  out.append(body);
  return out;
}

// Where frame k (1-based; frame count + 1 is the ring frame) starts in a
// whole file: an FLC's frame 1 at the header's frame-1 position when that
// lies past the header, else at 128; each frame's size leads to the next.
inline std::size_t frameStart(const std::vector<std::uint8_t>& file, std::uint32_t k) {
  const std::uint32_t frame1 = dword(file, 80);
  std::size_t at = word(file, 4) == FLC_MAGIC && frame1 >= 128 ? frame1 : 128;
  for (std::uint32_t i = 1; i < k; ++i) at += dword(file, at);
  return at;
}
