#include "decode/DeltaChunks.h"

#include "decode/InputWindow.h"
#include "decode/LittleEndian.h"
#include "decode/PacketLoop.h"

namespace {

// Both delta encodings share one packet form and differ in the unit a count
// counts: one pixel in DELTA_FLI, a pixel pair in DELTA_FLC. A literal run
// holds count units; a replicated run holds one unit, written -count times.
template <std::uint32_t kUnitBytes>
void replicate(const RowView row, std::uint32_t column, const std::uint8_t* unit,
               std::uint32_t units) {
  if constexpr (kUnitBytes == 1) {
    row.fill(column, unit[0], units);
  } else {
    row.fillPairs(column, unit[0], unit[1], units);
  }
}

// The packets of one record. Answers false when a field ran past what the
// window could supply.
template <std::uint32_t kUnitBytes>
bool deltaPackets(InputWindow& in, const RowView row, std::uint32_t packets) {
  // The most one packet takes: skip, count and 127 literal units.
  constexpr std::uint32_t kLongestPacket = 2 + kUnitBytes * 127;
  std::uint32_t column = 0;
  std::uint32_t first = 0;  // the column of the first write
  std::uint32_t p = 0;
  const bool whole = runPackets<kLongestPacket>(
      in, [&] { return p < packets; },
      [&](auto& source) {
        const std::uint8_t* head = nullptr;
        if (!source.take(2, head)) return false;
        column += head[0];
        if (p == 0) first = column;
        const auto count = static_cast<std::int8_t>(head[1]);
        const std::uint8_t* body = nullptr;
        if (count >= 0) {
          const auto n = kUnitBytes * static_cast<std::uint32_t>(count);
          if (!source.take(n, body)) return false;
          row.copy(column, body, n);
          column += n;
        } else {
          const auto units = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
          if (!source.take(kUnitBytes, body)) return false;
          replicate<kUnitBytes>(row, column, body, units);
          column += kUnitBytes * units;
        }
        ++p;
        return true;
      });
  // Columns only grow: every write lay in [first, column).
  if (p != 0) row.noteWritten(first, column);
  return whole;
}

}  // namespace

void decodeDeltaFli(InputWindow& in, const Raster& image) {
  if (!in.ensure(4)) return;
  const std::uint8_t* head = in.take(4);
  const std::uint16_t linesToSkip = readWord(head);
  const std::uint16_t lineCount = readWord(head + 2);
  std::uint64_t row = linesToSkip;
  for (std::uint32_t line = 0; line < lineCount; ++line, ++row) {
    if (in.pastEnd()) return;
    in.refill();
    std::uint8_t packets = 0;
    if (!in.takeByte(packets)) return;
    if (!deltaPackets<1>(in, image.row(row), packets)) return;
  }
}

void decodeDeltaFlc(InputWindow& in, const Raster& image) {
  std::uint16_t lineCountWord = 0;
  if (!in.takeWord(lineCountWord)) return;
  const auto lineCount = static_cast<std::int16_t>(lineCountWord);
  if (lineCount <= 0) return;
  std::uint64_t row = 0;  // wide enough that skip words cannot wrap it
  for (std::int32_t line = 0; line < lineCount; ++line, ++row) {
    if (in.pastEnd()) return;
    in.refill();
    std::uint16_t opcode = 0;
    for (;;) {
      if (!in.takeWord(opcode)) return;
      if ((opcode & 0x8000) == 0) break;  // packet count
      if ((opcode & 0x4000) != 0) {
        row += 0x10000u - opcode;  // skip: minus the word read as signed
      } else {
        image.row(row).setLast(static_cast<std::uint8_t>(opcode));
      }
    }
    if (!deltaPackets<2>(in, image.row(row), opcode)) return;
  }
}
