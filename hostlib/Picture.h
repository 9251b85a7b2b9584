// One picture as the module serves it: rows of palette indices and the
// 256-entry RGB palette they index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostlib/ColourTable.h"

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> indices;  // height rows of width bytes
  std::array<std::uint8_t, 768> palette{};

  const std::uint8_t* row(std::uint32_t y) const {
    return indices.data() + static_cast<std::size_t>(y) * width;
  }
  // Writes every row as width RGB triples, row y at out + y x stride
  // (stride >= width x 3), through one ColourTable for the whole picture.
  void rgbRows(std::uint8_t* out, std::size_t stride) const {
    ColourTable table;
    table.load(palette);
    if (stride == std::size_t{width} * 3) {
      table.convert(indices.data(), std::size_t{width} * height, out);
      return;
    }
    for (std::uint32_t y = 0; y < height; ++y) table.convert(row(y), width, out + y * stride);
  }
  std::size_t rgbBytes() const { return static_cast<std::size_t>(width) * height * 3; }
  void toRgb(std::vector<std::uint8_t>& out) const {
    out.resize(rgbBytes());
    rgbRows(out.data(), std::size_t{width} * 3);
  }
};
