#include "decode/WholeImageChunks.h"

#include "decode/InputWindow.h"
#include "decode/PacketLoop.h"

void decodeBlack(const Raster& image) { image.clear(); }

namespace {

// The most a byte-run packet takes: its count and 128 literal bytes.
constexpr std::uint32_t kLongestByteRunPacket = 129;

// The packets of one row, until they cover it. Answers false when a field ran
// past what the window could supply.
bool byteRunPackets(InputWindow& in, const RowView row) {
  std::uint32_t column = 0;
  const bool whole = runPackets<kLongestByteRunPacket>(
      in, [&] { return column < row.width; },
      [&](auto& source) {
        const std::uint8_t* countByte = nullptr;
        if (!source.take(1, countByte)) return false;
        const auto count = static_cast<std::int8_t>(*countByte);
        const std::uint8_t* body = nullptr;
        if (count < 0) {
          const auto n = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
          if (!source.take(n, body)) return false;
          row.copy(column, body, n);
          column += n;
        } else {
          const auto n = static_cast<std::uint32_t>(count);
          if (!source.take(1, body)) return false;
          row.fill(column, *body, n);
          column += n;
        }
        return true;
      });
  row.noteWritten(0, column);  // the packets run left to right from column 0
  return whole;
}

}  // namespace

void decodeByteRun(InputWindow& in, const Raster& destination) {
  for (std::uint32_t row = 0; row < destination.rows; ++row) {
    if (in.pastEnd()) return;
    in.refill();
    if (!in.ensure(1)) return;
    in.take(1);  // the packet count byte says nothing the packets do not
    if (!byteRunPackets(in, destination.row(row))) return;
  }
}

void decodeCopy(InputWindow& in, const Raster& destination) {
  const std::uint32_t rowBytes = destination.rowBytes;
  if (rowBytes == 0) return;  // rows of no bytes take and write nothing
  for (std::uint32_t row = 0; row < destination.rows; ++row) {
    if (in.pastEnd()) return;
    if (in.held().size() < rowBytes) in.refill();
    if (rowBytes <= in.capacity()) {
      // A row the window can hold is taken whole or not at all. The rows lie
      // back to back in the window as in the picture, so the whole rows held
      // go over in one block (one library call for a window's worth instead
      // of one per row), as many as the row loop would take before the
      // chunk's bound: the next row then tops the window up, or stops, exactly
      // where it would have row by row. The block goes around the row view:
      // it starts at a row's first byte and ends at or before the picture's
      // last (rows <= left), so it stays inside the picture.
      if (!in.ensure(rowBytes)) return;
      const auto held = static_cast<std::uint32_t>(in.held().size()) / rowBytes;
      const std::uint32_t left = destination.rows - row;
      const std::uint64_t beforeEnd = (in.leftInChunk() + rowBytes - 1) / rowBytes;
      std::uint32_t rows = held < left ? held : left;
      if (beforeEnd < rows) rows = static_cast<std::uint32_t>(beforeEnd);
      copyBytes(destination.at(row, 0), in.take(rows * rowBytes), rows * rowBytes);
      destination.markWritten(row, rows);
      row += rows - 1;
      continue;
    }
    // Wider rows come through in pieces, as far as the data goes.
    const RowView line = destination.row(row);
    std::uint32_t column = 0;
    while (column < rowBytes) {
      if (in.held().empty() && !in.ensure(1)) return;
      const std::uint32_t left = rowBytes - column;
      const auto heldBytes = static_cast<std::uint32_t>(in.held().size());
      const std::uint32_t n = heldBytes < left ? heldBytes : left;
      line.copy(column, in.take(n), n);
      column += n;
      line.noteWritten(0, column);
    }
  }
}
