// A destination picture (the image or the stamp) as rows of bytes. Every
// write goes through here and is clipped to its row and to the picture, so
// no payload can reach outside the buffer; the caller still consumes the
// bytes it named, clipped or not.
#pragma once

#include <cstdint>
#include <cstring>

struct Raster {
  std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;  // bytes per row
  std::uint32_t rows = 0;

  bool hasRow(std::uint64_t row) const { return row < rows; }

  // Bytes that fit in a row from column on, at most count.
  std::uint32_t room(std::uint64_t column, std::uint32_t count) const {
    if (column >= width) return 0;
    const std::uint64_t left = width - column;
    return count < left ? count : static_cast<std::uint32_t>(left);
  }

  std::uint8_t* at(std::uint64_t row, std::uint64_t column) const {
    return pixels + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column);
  }

  void copy(std::uint64_t row, std::uint64_t column, const std::uint8_t* source,
            std::uint32_t count) const {
    if (!hasRow(row)) return;
    const std::uint32_t n = room(column, count);
    if (n != 0) std::memcpy(at(row, column), source, n);
  }

  void fill(std::uint64_t row, std::uint64_t column, std::uint8_t value,
            std::uint32_t count) const {
    if (!hasRow(row)) return;
    const std::uint32_t n = room(column, count);
    if (n != 0) std::memset(at(row, column), value, n);
  }

  // Writes the pair (first, second) pairs times side by side.
  void fillPairs(std::uint64_t row, std::uint64_t column, std::uint8_t first, std::uint8_t second,
                 std::uint32_t pairs) const {
    if (!hasRow(row)) return;
    const std::uint32_t n = room(column, pairs * 2);
    std::uint8_t* out = at(row, column);
    if (first == second) {
      if (n != 0) std::memset(out, first, n);
      return;
    }
    const std::uint8_t pattern[2] = {first, second};
    std::uint16_t word;
    std::memcpy(&word, pattern, 2);
    std::uint32_t i = 0;
    for (; i + 2 <= n; i += 2) std::memcpy(out + i, &word, 2);
    if (i < n) out[i] = first;
  }

  void clear() const {
    if (pixels != nullptr) std::memset(pixels, 0, static_cast<std::size_t>(width) * rows);
  }
};
