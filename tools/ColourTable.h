// A palette as 256 entries of four bytes (red, green, blue, spare), so that
// converting a pixel is one table load and one 4-byte store: each store
// writes one byte past its pixel, which the next pixel overwrites.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

class ColourTable {
 public:
  void load(const std::array<std::uint8_t, 768>& palette) {
    for (std::size_t i = 0; i < 256; ++i) {
      entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
    }
  }

  // Writes count RGB triples for count indices.
  void convert(const std::uint8_t* indices, std::size_t count, std::uint8_t* out) const {
    if (count == 0) return;
    for (std::size_t x = 0; x + 1 < count; ++x) std::memcpy(out + 3 * x, entries[indices[x]].data(), 4);
    std::memcpy(out + 3 * (count - 1), entries[indices[count - 1]].data(), 3);
  }

 private:
  std::array<std::array<std::uint8_t, 4>, 256> entries{};
};
