#include "libflic/FrameChanges.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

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

void FrameMemory::Bounds::add(std::uint32_t y, std::uint32_t first, std::uint32_t last) {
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

flic_rect FrameMemory::Bounds::rect() const {
  if (empty) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool FrameMemory::allocate(std::uint32_t width, std::uint32_t height) {
  reset();
  columns = width;
  rows = height;
  const std::size_t picture = static_cast<std::size_t>(width) * height;
  return kept.allocate(picture) && extra.allocate(std::size_t{height} + width);
}

void FrameMemory::reset() {
  kept.reset();
  extra.reset();
  columns = rows = 0;
  holding = false;
}

void FrameMemory::begin(const std::uint8_t* colours) {
  found = {};
  indexBounds = {};
  colourBounds = {};
  recolouring = false;
  if (!holding) {
    std::memcpy(palette.data(), colours, palette.size());
    keptColours = packed(palette);
    return;
  }
  if (std::memcmp(palette.data(), colours, palette.size()) == 0) return;
  recolouring = true;
  std::uint32_t lastEntry = 0;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (std::memcmp(&palette[3 * i], colours + 3 * i, 3) == 0) continue;
    if (found.paletteCount == 0) found.paletteFirst = i;
    found.paletteCount = 1;
    lastEntry = i;
  }
  found.paletteCount = lastEntry - found.paletteFirst + 1;
  std::memcpy(palette.data(), colours, palette.size());
  newColours = packed(palette);
}

void FrameMemory::compareColours(std::uint32_t y, const std::uint8_t* was, const std::uint8_t* now,
                                 std::uint32_t from, std::uint32_t to) {
  // With the palette unchanged only a changed index can change a colour.
  const std::array<std::uint32_t, 256>& before = keptColours;
  const std::array<std::uint32_t, 256>& after = recolouring ? newColours : keptColours;
  while (from <= to && before[was[from]] == after[now[from]]) ++from;
  if (from > to) return;
  while (before[was[to]] == after[now[to]]) --to;
  colourBounds.add(y, from, to);
}

void FrameMemory::row(std::uint32_t y, const std::uint8_t* indices) {
  std::uint8_t* was = kept.data() + static_cast<std::size_t>(y) * columns;
  if (!holding) {
    std::memcpy(was, indices, columns);
    return;
  }
  std::uint8_t& mark = rowMarks()[y];
  const bool written = mark != 0;
  mark = 0;
  if (!written || std::memcmp(was, indices, columns) == 0) {
    if (recolouring) compareColours(y, was, was, 0, columns - 1);
    return;
  }
  const std::uint32_t from = firstDifference(was, indices, columns);
  const std::uint32_t to = lastDifference(was, indices, columns);
  indexBounds.add(y, from, to);
  if (recolouring)
    compareColours(y, was, indices, 0, columns - 1);
  else
    compareColours(y, was, indices, from, to);
  std::memcpy(was + from, indices + from, to - from + 1);
}

void FrameMemory::sameRow(std::uint32_t y) {
  if (!holding) return;  // rowNeeded() asked for the row: there is none kept
  rowMarks()[y] = 0;
  if (recolouring) {
    const std::uint8_t* was = keptRow(y);
    compareColours(y, was, was, 0, columns - 1);
  }
}

FrameChanges FrameMemory::finish() {
  if (!holding) {
    std::memset(rowMarks(), 0, rows);
    holding = true;
    return wholeFrame(columns, rows);
  }
  if (recolouring) keptColours = newColours;
  found.changed = indexBounds.rect();
  found.recoloured = colourBounds.rect();
  return found;
}
