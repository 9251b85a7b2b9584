/*
 * Enlarges a palette picture by building the first output row of each source row's block and
 * copying it down the rest.
 */
#include "ScaledPicture.h"

#include <algorithm>
#include <cstring>

void scalePicture(const Picture& in, std::uint32_t factor, Picture& out) {
  out.width = in.width * factor;
  out.height = in.height * factor;
  out.palette = in.palette;
  out.indices.resize(std::size_t{out.width} * out.height);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* source = in.row(y);
    // At width 3 and factor 2, out.width is 6, so source row 1 starts at index 12.
    std::uint8_t* first = out.indices.data() + std::size_t{y} * factor * out.width;
    for (std::uint32_t x = 0; x < in.width; ++x)
      std::fill_n(first + std::size_t{x} * factor, factor, source[x]);
    for (std::uint32_t k = 1; k < factor; ++k)
      std::memcpy(first + std::size_t{k} * out.width, first, out.width);
  }
}
