#include "DeltaChunks.h"

#include "InputWindow.h"
#include "LittleEndian.h"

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

// The packets of one record, first those the window surely holds in full
// (no field then needs a check of its own), then the rest with checked
// reads. Answers false when a field ran past what the window could supply.
template <std::uint32_t kUnitBytes>
bool deltaPackets(InputWindow& in, const RowView row, std::uint32_t packets) {
  // The most one packet takes: skip, count and 127 literal units.
  constexpr std::uint32_t kLongestPacket = 2 + kUnitBytes * 127;
  std::uint32_t column = 0;
  std::uint32_t p = 0;
  if (in.avail >= kLongestPacket) {
    const std::uint8_t* at = in.cursor;
    const std::uint8_t* const last = in.cursor + (in.avail - kLongestPacket);
    for (; p < packets && at <= last; ++p) {
      column += at[0];
      const auto count = static_cast<std::int8_t>(at[1]);
      at += 2;
      if (count >= 0) {
        const auto n = kUnitBytes * static_cast<std::uint32_t>(count);
        row.copy(column, at, n);
        at += n;
        column += n;
      } else {
        const auto units = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
        replicate<kUnitBytes>(row, column, at, units);
        at += kUnitBytes;
        column += kUnitBytes * units;
      }
    }
    in.take(static_cast<std::uint32_t>(at - in.cursor));
  }
  for (; p < packets; ++p) {
    if (!in.ensure(2)) return false;
    const std::uint8_t* packet = in.take(2);
    column += packet[0];
    const auto count = static_cast<std::int8_t>(packet[1]);
    if (count >= 0) {
      const auto n = kUnitBytes * static_cast<std::uint32_t>(count);
      if (!in.ensure(n)) return false;
      row.copy(column, in.take(n), n);
      column += n;
    } else {
      const auto units = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
      if (!in.ensure(kUnitBytes)) return false;
      replicate<kUnitBytes>(row, column, in.take(kUnitBytes), units);
      column += kUnitBytes * units;
    }
  }
  return true;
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
      } else if (image.width != 0) {
        image.fill(row, image.width - 1, static_cast<std::uint8_t>(opcode), 1);
      }
    }
    if (!deltaPackets<2>(in, image.row(row), opcode)) return;
  }
}
