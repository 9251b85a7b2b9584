// One picture as the module serves it: rows of palette indices and the
// 256-entry RGB palette they index.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> indices;  // height rows of width bytes
  std::array<std::uint8_t, 768> palette{};

  const std::uint8_t* row(std::uint32_t y) const {
    return indices.data() + static_cast<std::size_t>(y) * width;
  }
  // Writes width RGB triples for row y.
  void rgbRow(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* in = row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* colour = palette.data() + 3 * in[x];
      *out++ = colour[0];
      *out++ = colour[1];
      *out++ = colour[2];
    }
  }
  std::size_t rgbBytes() const { return static_cast<std::size_t>(width) * height * 3; }
  void toRgb(std::vector<std::uint8_t>& out) const {
    out.resize(rgbBytes());
    for (std::uint32_t y = 0; y < height; ++y)
      rgbRow(y, out.data() + static_cast<std::size_t>(y) * width * 3);
  }
};
