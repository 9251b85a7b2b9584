// A destination picture (the image or the stamp) as rows of bytes. Every
// write goes through a row view and is clipped to its row, and rows outside
// the picture are empty views, so no payload can reach outside the buffer;
// the caller still consumes the bytes it named, clipped or not.
#pragma once

#include <cstdint>
#include <cstring>

// The count, with its range hidden from the compiler. Where a packet loop
// bounds a run (by 128 or 256 bytes), g++ would otherwise replace the
// library call by an inline `rep movs`/`rep stos`, which starts far slower
// on current x86 cores than the library does for runs this short.
inline std::uint32_t unbounded(std::uint32_t count) {
#if defined(__GNUC__)
  __asm__("" : "+r"(count));
#endif
  return count;
}

// Runs in FLIC payloads are short (a packet covers at most 256 bytes, and
// most cover fewer than 16), so a library call per run costs more than the
// run. Up to 16 bytes are written with two overlapping stores that stay
// inside [out, out + count); longer runs go to memset/memcpy.
inline void fillBytes(std::uint8_t* out, std::uint8_t value, std::uint32_t count) {
  if (count > 16) {
    std::memset(out, value, unbounded(count));
  } else if (count >= 8) {
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    std::memcpy(out, &pattern, 8);
    std::memcpy(out + count - 8, &pattern, 8);
  } else if (count >= 4) {
    const std::uint32_t pattern = 0x01010101u * value;
    std::memcpy(out, &pattern, 4);
    std::memcpy(out + count - 4, &pattern, 4);
  } else if (count != 0) {
    out[0] = value;
    out[count >> 1] = value;
    out[count - 1] = value;
  }
}

// Reads only [source, source + count).
inline void copyBytes(std::uint8_t* out, const std::uint8_t* source, std::uint32_t count) {
  if (count > 16) {
    std::memcpy(out, source, unbounded(count));
  } else if (count >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, source, 8);
    std::memcpy(&tail, source + count - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + count - 8, &tail, 8);
  } else if (count >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, source, 4);
    std::memcpy(&tail, source + count - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + count - 4, &tail, 4);
  } else if (count != 0) {
    const std::uint8_t first = source[0], middle = source[count >> 1], last = source[count - 1];
    out[0] = first;
    out[count >> 1] = middle;
    out[count - 1] = last;
  }
}

// Writes the pair (first, second) side by side from out on, count bytes in
// all; an odd count ends with `first`.
inline void fillPairBytes(std::uint8_t* out, std::uint8_t first, std::uint8_t second,
                          std::uint32_t count) {
  if (first == second) {
    fillBytes(out, first, count);
    return;
  }
  const std::uint8_t pattern[8] = {first, second, first, second, first, second, first, second};
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) std::memcpy(out + i, pattern, 8);
  for (; i + 2 <= count; i += 2) std::memcpy(out + i, pattern, 2);
  if (i < count) out[i] = first;
}

// The columns of a row that decodes wrote, from first up to end (not
// included), for a host that compares frames; end 0: none.
struct RowSpan {
  std::uint32_t first = UINT32_MAX;
  std::uint32_t end = 0;

  // Widens the span to cover [from, to).
  void cover(std::uint32_t from, std::uint32_t to) {
    if (from < first) first = from;
    if (to > end) end = to;
  }
};

// One row of a picture. A row outside the picture has width 0, so that
// every write to it is clipped away while its bytes are still consumed.
struct RowView {
  std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;  // bytes
  RowSpan* span = nullptr;  // where the row's writes are noted, if anywhere

  // Notes that columns [from, to) were written, clipped to the row. The
  // packet loops write left to right, so each notes a row's whole record
  // once, after it, instead of each write.
  void noteWritten(std::uint32_t from, std::uint32_t to) const {
    if (span == nullptr) return;
    if (to > width) to = width;
    if (from < to) span->cover(from, to);
  }

  // Bytes that fit in the row from column on, at most count.
  std::uint32_t room(std::uint32_t column, std::uint32_t count) const {
    if (column >= width) return 0;
    const std::uint32_t left = width - column;
    return count < left ? count : left;
  }

  void copy(std::uint32_t column, const std::uint8_t* source, std::uint32_t count) const {
    const std::uint32_t n = room(column, count);
    if (n != 0) copyBytes(pixels + column, source, n);
  }

  void fill(std::uint32_t column, std::uint8_t value, std::uint32_t count) const {
    const std::uint32_t n = room(column, count);
    if (n != 0) fillBytes(pixels + column, value, n);
  }

  // Writes the pair (first, second) pairs times side by side.
  void fillPairs(std::uint32_t column, std::uint8_t first, std::uint8_t second,
                 std::uint32_t pairs) const {
    const std::uint32_t n = room(column, pairs * 2);
    if (n != 0) fillPairBytes(pixels + column, first, second, n);
  }

  // The row's last byte, if it has one.
  void setLast(std::uint8_t value) const {
    if (width == 0) return;
    pixels[width - 1] = value;
    noteWritten(width - 1, width);
  }
};

// A picture as rows of rowBytes bytes, back to back. Decoders write through
// row(); the two block writes that go around it (FLI_COPY's whole rows and
// the stamp's translated image) state their bound where they are made.
//
// written, when not null, holds a span for each row, which only ever
// widens: every write a decoder makes falls inside its row's span (a
// packet loop notes what its record covered through the row view,
// clear() and the block writes mark whole rows), so a host that compares
// frames need look only there, and resets the spans it has looked at.
struct Raster {
  std::uint8_t* pixels = nullptr;
  std::uint32_t rowBytes = 0;
  std::uint32_t rows = 0;
  RowSpan* written = nullptr;

  bool hasRow(std::uint64_t row) const { return row < rows; }

  std::uint8_t* at(std::uint64_t row, std::uint64_t column) const {
    return pixels + static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(column);
  }

  // The row, or a width-0 view when the row lies outside the picture.
  RowView row(std::uint64_t row) const {
    if (!hasRow(row)) return RowView{};
    return RowView{at(row, 0), rowBytes, written != nullptr ? written + row : nullptr};
  }

  // Marks count whole rows from first on as written; a block write that
  // goes around row() says so here (first + count <= rows).
  void markWritten(std::uint32_t first, std::uint32_t count) const {
    if (written == nullptr) return;
    for (std::uint32_t y = first; y < first + count; ++y) written[y].cover(0, rowBytes);
  }

  std::size_t bytes() const { return static_cast<std::size_t>(rowBytes) * rows; }

  void clear() const {
    if (pixels == nullptr) return;
    std::memset(pixels, 0, bytes());
    markWritten(0, rows);
  }
};
