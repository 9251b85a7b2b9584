#include "DeltaChunks.h"

#include "InputWindow.h"
#include "LittleEndian.h"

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
    std::uint32_t column = 0;
    for (std::uint32_t p = 0; p < packets; ++p) {
      if (!in.ensure(2)) return;
      const std::uint8_t* packet = in.take(2);
      column += packet[0];
      const auto count = static_cast<std::int8_t>(packet[1]);
      if (count >= 0) {
        const auto n = static_cast<std::uint32_t>(count);
        if (!in.ensure(n)) return;
        image.copy(row, column, in.take(n), n);
        column += n;
      } else {
        const auto n = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
        std::uint8_t value = 0;
        if (!in.takeByte(value)) return;
        image.fill(row, column, value, n);
        column += n;
      }
    }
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
    std::uint32_t column = 0;
    for (std::uint32_t p = 0; p < opcode; ++p) {
      if (!in.ensure(2)) return;
      const std::uint8_t* packet = in.take(2);
      column += packet[0];
      const auto count = static_cast<std::int8_t>(packet[1]);
      if (count >= 0) {
        const auto n = 2u * static_cast<std::uint32_t>(count);
        if (!in.ensure(n)) return;
        image.copy(row, column, in.take(n), n);
        column += n;
      } else {
        const auto pairs = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
        if (!in.ensure(2)) return;
        const std::uint8_t* pair = in.take(2);
        image.fillPairs(row, column, pair[0], pair[1], pairs);
        column += 2 * pairs;
      }
    }
  }
}
