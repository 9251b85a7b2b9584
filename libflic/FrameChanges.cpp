#include "libflic/FrameChanges.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The bounding box of the points added to it.
class Bounds {
 public:
  void add(std::uint32_t y, std::uint32_t first, std::uint32_t last) {
    if (empty) {
      top = y;
      left = first;
      right = last;
      empty = false;
    }
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  flic_rect rect() const {
    if (empty) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }

 private:
  bool empty = true;
  std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

std::array<std::uint32_t, 256> packed(const Palette& palette) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < 256; ++i)
    colours[i] = std::uint32_t{palette[3 * i]} | std::uint32_t{palette[3 * i + 1]} << 8 |
                 std::uint32_t{palette[3 * i + 2]} << 16;
  return colours;
}

}  // namespace

FrameChanges wholeFrame(std::uint32_t width, std::uint32_t height) {
  FrameChanges all;
  all.changed = all.recoloured = {0, 0, width, height};
  all.paletteCount = 256;
  return all;
}

FrameChanges changesBetween(const std::uint8_t* before, const Palette& beforePalette,
                            const std::uint8_t* after, const Palette& afterPalette,
                            std::uint32_t width, std::uint32_t height) {
  FrameChanges result;
  std::uint32_t lastEntry = 0;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (std::memcmp(&beforePalette[3 * i], &afterPalette[3 * i], 3) == 0) continue;
    if (result.paletteCount == 0) result.paletteFirst = i;
    result.paletteCount = 1;
    lastEntry = i;
  }
  if (result.paletteCount != 0) result.paletteCount = lastEntry - result.paletteFirst + 1;

  const auto oldColours = packed(beforePalette);
  const auto newColours = packed(afterPalette);
  const bool recolouring = result.paletteCount != 0;
  Bounds indices;
  Bounds colours;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * width;
    const std::uint8_t* was = before + rowStart;
    const std::uint8_t* now = after + rowStart;
    const bool sameIndices = std::memcmp(was, now, width) == 0;
    // With the palette unchanged only a changed index can change a colour,
    // so colours are compared only between the row's first and last
    // changed index.
    if (sameIndices && !recolouring) continue;
    std::uint32_t from = 0;
    std::uint32_t to = width - 1;
    if (!sameIndices) {
      while (was[from] == now[from]) ++from;
      while (was[to] == now[to]) --to;
      indices.add(y, from, to);
    }
    if (recolouring) {
      from = 0;
      to = width - 1;
    }
    while (from <= to && oldColours[was[from]] == newColours[now[from]]) ++from;
    if (from > to) continue;
    while (oldColours[was[to]] == newColours[now[to]]) --to;
    colours.add(y, from, to);
  }
  result.changed = indices.rect();
  result.recoloured = colours.rect();
  return result;
}
