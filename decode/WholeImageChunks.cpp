#include "WholeImageChunks.h"

#include "InputWindow.h"

void decodeBlack(const Raster& image) { image.clear(); }

namespace {

// The most a byte-run packet takes: its count and 128 literal bytes.
constexpr std::uint32_t kLongestByteRunPacket = 129;

// Packets of one row for as long as the window surely holds the next whole
// packet, so that no field needs a check of its own. Answers the column
// reached; the caller goes on with checked reads from there.
std::uint32_t byteRunHeldPackets(InputWindow& in, const RowView row, std::uint32_t column) {
  if (in.avail < kLongestByteRunPacket) return column;
  const std::uint8_t* p = in.cursor;
  const std::uint8_t* const last = in.cursor + (in.avail - kLongestByteRunPacket);
  while (column < row.width && p <= last) {
    const auto count = static_cast<std::int8_t>(*p++);
    if (count < 0) {
      const auto n = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
      row.copy(column, p, n);
      p += n;
      column += n;
    } else {
      const auto n = static_cast<std::uint32_t>(count);
      row.fill(column, *p++, n);
      column += n;
    }
  }
  in.take(static_cast<std::uint32_t>(p - in.cursor));
  return column;
}

}  // namespace

void decodeByteRun(InputWindow& in, const Raster& destination) {
  const std::uint32_t rowWidth = destination.width;
  for (std::uint32_t row = 0; row < destination.rows; ++row) {
    if (in.pastEnd()) return;
    in.refill();
    if (!in.ensure(1)) return;
    in.take(1);  // the packet count byte says nothing the packets do not
    std::uint32_t column = byteRunHeldPackets(in, destination.row(row), 0);
    while (column < rowWidth) {
      std::uint8_t countByte = 0;
      if (!in.takeByte(countByte)) return;
      const auto count = static_cast<std::int8_t>(countByte);
      if (count < 0) {
        const auto n = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
        if (!in.ensure(n)) return;
        destination.copy(row, column, in.take(n), n);
        column += n;
      } else {
        std::uint8_t value = 0;
        if (!in.takeByte(value)) return;
        const auto n = static_cast<std::uint32_t>(count);
        destination.fill(row, column, value, n);
        column += n;
      }
    }
  }
}

void decodeCopy(InputWindow& in, const Raster& destination) {
  const std::uint32_t rowWidth = destination.width;
  if (rowWidth == 0) return;  // rows of no bytes take and write nothing
  for (std::uint32_t row = 0; row < destination.rows; ++row) {
    if (in.pastEnd()) return;
    if (in.avail < rowWidth) in.refill();
    if (rowWidth <= InputWindow::kSize) {
      // A row the window can hold is taken whole or not at all. The rows lie
      // back to back in the window as in the picture, so the whole rows held
      // go over in one block (one library call for a window's worth instead
      // of one per row), as many as the row loop would take before the
      // chunk's bound: the next row then tops the window up, or stops, exactly
      // where it would have row by row.
      if (!in.ensure(rowWidth)) return;
      const std::uint32_t held = in.avail / rowWidth;
      const std::uint32_t left = destination.rows - row;
      const std::uint64_t beforeEnd = (in.leftInChunk() + rowWidth - 1) / rowWidth;
      std::uint32_t rows = held < left ? held : left;
      if (beforeEnd < rows) rows = static_cast<std::uint32_t>(beforeEnd);
      copyBytes(destination.at(row, 0), in.take(rows * rowWidth), rows * rowWidth);
      row += rows - 1;
      continue;
    }
    // Wider rows come through in pieces, as far as the data goes.
    std::uint32_t column = 0;
    while (column < rowWidth) {
      if (in.avail == 0 && !in.ensure(1)) return;
      const std::uint32_t left = rowWidth - column;
      const std::uint32_t n = in.avail < left ? in.avail : left;
      destination.copy(row, column, in.take(n), n);
      column += n;
    }
  }
}
