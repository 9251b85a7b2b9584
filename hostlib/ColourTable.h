// A palette as 256 packed colours (red in the low byte, then green, then
// blue), so that converting eight pixels is eight table loads, a few shifts
// and three 8-byte stores. Picture's toRgb and rgbRows, RgbWriter, the
// video writer and the browser player convert through it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ColourTable {
  static_assert(std::endian::native == std::endian::little, "the packing assumes little endian");

 public:
  void load(const std::array<std::uint8_t, 768>& palette) {
    for (std::size_t i = 0; i < 256; ++i)
      entries[i] = std::uint64_t{palette[3 * i]} | std::uint64_t{palette[3 * i + 1]} << 8 |
                   std::uint64_t{palette[3 * i + 2]} << 16;
  }

  // Writes count RGB triples for count indices.
  void convert(const std::uint8_t* indices, std::size_t count, std::uint8_t* out) const {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8, out += 24) {
      const std::uint8_t* in = indices + x;
      const std::uint64_t p0 = entries[in[0]], p1 = entries[in[1]], p2 = entries[in[2]],
                          p3 = entries[in[3]], p4 = entries[in[4]], p5 = entries[in[5]],
                          p6 = entries[in[6]], p7 = entries[in[7]];
      const std::uint64_t w0 = p0 | p1 << 24 | p2 << 48;
      const std::uint64_t w1 = p2 >> 16 | p3 << 8 | p4 << 32 | p5 << 56;
      const std::uint64_t w2 = p5 >> 8 | p6 << 16 | p7 << 40;
      std::memcpy(out, &w0, 8);
      std::memcpy(out + 8, &w1, 8);
      std::memcpy(out + 16, &w2, 8);
    }
    for (; x < count; ++x, out += 3) {
      const std::uint64_t p = entries[indices[x]];
      out[0] = static_cast<std::uint8_t>(p);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p >> 16);
    }
  }

  // Writes count RGBA quadruples, each colour opaque.
  void convertRgba(const std::uint8_t* indices, std::size_t count, std::uint8_t* out) const {
    for (std::size_t x = 0; x < count; ++x, out += 4) {
      const auto p = static_cast<std::uint32_t>(entries[indices[x]]) | 0xFF000000u;
      std::memcpy(out, &p, 4);
    }
  }

  // Writes count x factor RGB triples: each index's colour factor times
  // over (a row scaled up by nearest neighbour). Each triple goes out as a
  // 4-byte store whose last byte the next triple overwrites; the very last
  // is stored as 3, so nothing past count x factor triples is written.
  void convertScaled(const std::uint8_t* indices, std::size_t count, std::uint32_t factor,
                     std::uint8_t* out) const {
    if (factor == 1) {
      convert(indices, count, out);
      return;
    }
    if (count == 0 || factor == 0) return;
    for (std::size_t x = 0; x + 1 < count; ++x) {
      const std::uint64_t p = entries[indices[x]];
      for (std::uint32_t k = 0; k < factor; ++k, out += 3) std::memcpy(out, &p, 4);
    }
    const std::uint64_t p = entries[indices[count - 1]];
    for (std::uint32_t k = 1; k < factor; ++k, out += 3) std::memcpy(out, &p, 4);
    std::memcpy(out, &p, 3);
  }

 private:
  std::array<std::uint64_t, 256> entries{};
};
