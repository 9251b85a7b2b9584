#include "libflic/FrameChanges.h"

#include <algorithm>
#include <bit>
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

static_assert(std::endian::native == std::endian::little,
              "the lowest byte of a word loaded by memcpy is its first");

// The first and last x where two rows of width bytes differ (they do
// somewhere), eight bytes at a time.
std::uint32_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width) {
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t left = 0, right = 0;
    std::memcpy(&left, a + x, 8);
    std::memcpy(&right, b + x, 8);
    if (left != right) return x + static_cast<std::uint32_t>(std::countr_zero(left ^ right) / 8);
  }
  while (a[x] == b[x]) ++x;
  return x;
}

std::uint32_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width) {
  std::uint32_t end = width;  // the bytes from end on are equal
  for (; end >= 8; end -= 8) {
    std::uint64_t left = 0, right = 0;
    std::memcpy(&left, a + end - 8, 8);
    std::memcpy(&right, b + end - 8, 8);
    if (left != right)
      return end - 1 - static_cast<std::uint32_t>(std::countl_zero(left ^ right) / 8);
  }
  std::uint32_t x = end - 1;
  while (a[x] == b[x]) --x;
  return x;
}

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
                            const std::uint8_t* after, std::size_t afterStride,
                            const Palette& afterPalette, std::uint32_t width,
                            std::uint32_t height) {
  FrameChanges result;
  const bool recolouring = beforePalette != afterPalette;
  if (recolouring) {
    std::uint32_t lastEntry = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
      if (std::memcmp(&beforePalette[3 * i], &afterPalette[3 * i], 3) == 0) continue;
      if (result.paletteCount == 0) result.paletteFirst = i;
      result.paletteCount = 1;
      lastEntry = i;
    }
    result.paletteCount = lastEntry - result.paletteFirst + 1;
  }

  // The colour tables, made when a row first needs them.
  std::array<std::uint32_t, 256> oldColours;
  std::array<std::uint32_t, 256> newColours;
  bool tablesMade = false;
  Bounds indices;
  Bounds colours;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* was = before + static_cast<std::size_t>(y) * width;
    const std::uint8_t* now = after + y * afterStride;
    const bool sameIndices = std::memcmp(was, now, width) == 0;
    // With the palette unchanged only a changed index can change a colour,
    // so colours are compared only between the row's first and last
    // changed index.
    if (sameIndices && !recolouring) continue;
    std::uint32_t from = 0;
    std::uint32_t to = width - 1;
    if (!sameIndices) {
      from = firstDifference(was, now, width);
      to = lastDifference(was, now, width);
      indices.add(y, from, to);
    }
    if (recolouring) {
      from = 0;
      to = width - 1;
    }
    if (!tablesMade) {
      oldColours = packed(beforePalette);
      newColours = packed(afterPalette);
      tablesMade = true;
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
