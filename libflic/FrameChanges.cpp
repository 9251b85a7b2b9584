#include "libflic/FrameChanges.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

static_assert(std::endian::native == std::endian::little,
              "the lowest byte of a word loaded by memcpy is its first");

// The first x where two rows of width bytes differ, width when they do
// not. The caller has one library compare over the whole span first (it
// runs in vectors), for the many spans that are the same; the others
// mostly differ near the start of the span, where 8 bytes at a time find it.
std::uint32_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width) {
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t left = 0, right = 0;
    std::memcpy(&left, a + x, 8);
    std::memcpy(&right, b + x, 8);
    if (left != right) return x + static_cast<std::uint32_t>(std::countr_zero(left ^ right) / 8);
  }
  while (x < width && a[x] == b[x]) ++x;
  return x;
}

// The last x where the rows differ; they do somewhere.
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

// Under one palette (colours, packed), the first x in [from, to] where
// the colours of rows a and b differ, to + 1 where they do not; and the
// last, where they do somewhere. A colour can change only where the index
// does, so eight equal bytes are passed over at once.
std::uint32_t firstColourChange(const std::array<std::uint32_t, 256>& colours,
                                const std::uint8_t* a, const std::uint8_t* b, std::uint32_t from,
                                std::uint32_t to) {
  std::uint32_t x = from;
  for (; x + 8 <= to + 1; x += 8) {
    std::uint64_t left = 0, right = 0;
    std::memcpy(&left, a + x, 8);
    std::memcpy(&right, b + x, 8);
    for (std::uint64_t differ = left ^ right; differ != 0;) {
      const auto k = static_cast<std::uint32_t>(std::countr_zero(differ) / 8);
      if (colours[a[x + k]] != colours[b[x + k]]) return x + k;
      differ &= ~(std::uint64_t{0xFF} << (8 * k));
    }
  }
  for (; x <= to; ++x)
    if (colours[a[x]] != colours[b[x]]) return x;
  return to + 1;
}

std::uint32_t lastColourChange(const std::array<std::uint32_t, 256>& colours, const std::uint8_t* a,
                               const std::uint8_t* b, std::uint32_t from, std::uint32_t to) {
  std::uint32_t end = to + 1;  // [from, end) is left to look at
  for (; end >= from + 8; end -= 8) {
    std::uint64_t left = 0, right = 0;
    std::memcpy(&left, a + end - 8, 8);
    std::memcpy(&right, b + end - 8, 8);
    for (std::uint64_t differ = left ^ right; differ != 0;) {
      const auto k = static_cast<std::uint32_t>(7 - std::countl_zero(differ) / 8);
      const std::uint32_t x = end - 8 + k;
      if (colours[a[x]] != colours[b[x]]) return x;
      differ &= ~(std::uint64_t{0xFF} << (8 * k));
    }
  }
  while (end > from) {
    --end;
    if (colours[a[end]] != colours[b[end]]) return end;
  }
  return from;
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
  if (!kept.allocate(picture) || !extra.allocate(std::size_t{height} * sizeof(RowSpan) + width))
    return false;
  // The spans as the reader expects them; Block's bytes are zeros, which
  // hold no object yet.
  for (std::uint32_t y = 0; y < height; ++y) new (rowMarks() + y) RowSpan;
  return true;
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
    sharingKnown = false;
    return;
  }
  if (std::memcmp(palette.data(), colours, palette.size()) == 0) return;
  recolouring = true;
  std::memcpy(palette.data(), colours, palette.size());
  newColours = packed(palette);
  for (std::size_t i = 0; i < 256; ++i)
    entryChanged[i] = keptColours[i] != newColours[i] ? std::uint8_t{1} : std::uint8_t{0};
  std::uint32_t firstEntry = 0;
  while (keptColours[firstEntry] == newColours[firstEntry]) ++firstEntry;
  std::uint32_t lastEntry = 255;
  while (keptColours[lastEntry] == newColours[lastEntry]) --lastEntry;
  found.paletteFirst = firstEntry;
  found.paletteCount = lastEntry - firstEntry + 1;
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

void FrameMemory::findSharing() {
  std::array<std::uint32_t, 256> sorted = keptColours;
  std::sort(sorted.begin(), sorted.end());
  sharing = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  sharingKnown = true;
}

void FrameMemory::recolourRow(std::uint32_t y, const std::uint8_t* indices) {
  // The row's indices stay: a pixel changes colour where its entry does.
  // Under a palette that changes many colours (a colour cycle) both ends
  // of most rows change colour: the row's whole width, at once.
  const std::uint32_t last = columns - 1;
  if (entryChanged[indices[0]] != 0 && entryChanged[indices[last]] != 0) {
    colourBounds.add(y, 0, last);
    return;
  }
  std::uint32_t left = 0;
  while (left <= last && entryChanged[indices[left]] == 0) ++left;
  if (left > last) return;
  std::uint32_t right = last;
  while (entryChanged[indices[right]] == 0) --right;
  colourBounds.add(y, left, right);
}

void FrameMemory::compareRow(std::uint32_t y, const std::uint8_t* indices) {
  std::uint8_t* was = kept.data() + static_cast<std::size_t>(y) * columns;
  if (!holding) {
    std::memcpy(was, indices, columns);
    return;
  }
  RowSpan& span = rowMarks()[y];
  const RowSpan written = span;
  span = RowSpan{};
  // The reader's span lies inside the row; outside it nothing changed.
  const std::uint32_t start = written.first;
  const std::uint32_t length = written.end == 0 ? 0 : written.end - start;
  // row() compared the span already when the palette stayed.
  const bool same =
      (recolouring || length == 0) && std::memcmp(was + start, indices + start, length) == 0;
  const std::uint32_t first = same ? length : firstDifference(was + start, indices + start, length);
  if (first == length) {
    if (recolouring) recolourRow(y, was);
    return;
  }
  const std::uint32_t from = start + first;
  const std::uint32_t to = start + lastDifference(was + start, indices + start, length);
  indexBounds.add(y, from, to);
  if (recolouring) {
    compareColours(y, was, indices, 0, columns - 1);
  } else if (!sharedColours()) {
    colourBounds.add(y, from, to);  // every changed index changed its colour
  } else {
    const std::uint32_t left = firstColourChange(keptColours, was, indices, from, to);
    if (left <= to)
      colourBounds.add(y, left, lastColourChange(keptColours, was, indices, left, to));
  }
  std::memcpy(was + from, indices + from, to - from + 1);
}

void FrameMemory::sameRow(std::uint32_t y) {
  if (!holding) return;  // rowNeeded() asked for the row: there is none kept
  rowMarks()[y] = RowSpan{};
  if (recolouring) recolourRow(y, keptRow(y));
}

FrameChanges FrameMemory::finish() {
  if (!holding) {
    for (std::uint32_t y = 0; y < rows; ++y) rowMarks()[y] = RowSpan{};
    holding = true;
    return wholeFrame(columns, rows);
  }
  if (recolouring) {
    keptColours = newColours;
    sharingKnown = false;
  }
  found.changed = indexBounds.rect();
  found.recoloured = colourBounds.rect();
  return found;
}
