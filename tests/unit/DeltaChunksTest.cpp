// DELTA_FLI and DELTA_FLC: which rows and columns a chunk changes, the skip
// words and last-byte words, runs clipped at the row and the image, and the
// window kept exact record by record.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "decode/DeltaChunks.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::uint8_t kFill = 0x5A;  // what the previous frame left
constexpr std::size_t kAnyConsumed = SIZE_MAX;

Pixels sequence(std::size_t count, std::uint32_t first = 1) {
  Pixels out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((first + i) & 0xFF);
  return out;
}

Pixels pairs(std::size_t count, std::uint8_t first, std::uint8_t second) {
  Pixels out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(first);
    out.push_back(second);
  }
  return out;
}

struct DeltaCase {
  const char* label;
  bool flc;
  std::uint32_t width;
  std::uint32_t rows;
  Bytes payload;
  std::vector<Write> writes;
  std::size_t consumed;
  std::size_t dataEndsAt = SIZE_MAX;  // SIZE_MAX: 16 bytes of the next chunk follow
  friend std::ostream& operator<<(std::ostream& os, const DeltaCase& c) { return os << c.label; }
};

class Delta : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(Delta, ChangesOnlyWhatItsRecordsName) {
  const DeltaCase& c = GetParam();
  Bytes data = c.payload;
  data.repeat(0x33, 16);
  if (c.dataEndsAt != SIZE_MAX) data.data.resize(c.dataEndsAt);
  WindowOver w(data, 2 * c.width);
  GuardedPicture image(c.width, c.rows);
  (c.flc ? decodeDeltaFlc : decodeDeltaFli)(w.in, image.raster());
  EXPECT_EQ(image.pixels(),
            withWrites(Pixels(std::size_t{c.width} * c.rows, kFill), c.width, c.writes));
  EXPECT_TRUE(image.guardsIntact());
  if (c.consumed != kAnyConsumed) {
    EXPECT_EQ(w.consumed(), c.consumed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fli, Delta,
    ::testing::Values(
        DeltaCase{"lineCountZero",
                  false,
                  4,
                  8,
                  Bytes().u16(3).u16(0).append(fliLine({fliLiteral(0, {1})})),
                  {},
                  4},
        DeltaCase{"linesToSkipThreeCountTwo",
                  false,
                  4,
                  8,
                  fliDelta(3, {fliLine({fliLiteral(0, {1, 2, 3, 4})}),
                               fliLine({fliLiteral(0, {5, 6, 7, 8})})}),
                  {{3, 0, {1, 2, 3, 4}}, {4, 0, {5, 6, 7, 8}}},
                  18},
        DeltaCase{"packetCountZeroLeavesItsRow",
                  false,
                  4,
                  3,
                  fliDelta(0, {fliLine({}), fliLine({fliLiteral(1, {9})})}),
                  {{1, 1, {9}}},
                  9},
        DeltaCase{"runOf128",
                  false,
                  200,
                  1,
                  fliDelta(0, {fliLine({fliRun(5, 128, 0x77), fliLiteral(0, {0x33})})}),
                  {{0, 5, Pixels(128, 0x77)}, {0, 133, {0x33}}},
                  11},
        DeltaCase{"literalOf127",
                  false,
                  127,
                  1,
                  fliDelta(0, {fliLine({fliLiteral(0, sequence(127))})}),
                  {{0, 0, sequence(127)}},
                  134},
        DeltaCase{"countZeroStillMovesByItsSkip",
                  false,
                  8,
                  1,
                  fliDelta(0, {fliLine({fliLiteral(3, {}), fliLiteral(2, {7})})}),
                  {{0, 5, {7}}},
                  10},
        // (skip 2, count 3) then (skip 1, count 1): columns 2, 3, 4 and then 6.
        DeltaCase{"skipsCountFromTheEndOfTheRun",
                  false,
                  8,
                  1,
                  fliDelta(0, {fliLine({fliLiteral(2, {1, 2, 3}), fliLiteral(1, {4})})}),
                  {{0, 2, {1, 2, 3}}, {0, 6, {4}}},
                  13},
        DeltaCase{
            "literalPastTheRowEnd",
            false,
            4,
            2,
            fliDelta(0, {fliLine({fliLiteral(2, {1, 2, 3, 4})}), fliLine({fliLiteral(0, {7})})}),
            {{0, 2, {1, 2}}, {1, 0, {7}}},
            15},
        DeltaCase{"runPastTheRowEnd",
                  false,
                  4,
                  2,
                  fliDelta(0, {fliLine({fliRun(3, 128, 9)}), fliLine({fliRun(0, 1, 7)})}),
                  {{0, 3, {9}}, {1, 0, {7}}},
                  12},
        DeltaCase{"skipPastTheRowEnd",
                  false,
                  4,
                  1,
                  fliDelta(0, {fliLine({fliLiteral(255, {1}), fliLiteral(255, {2})})}),
                  {},
                  11},
        DeltaCase{"linesPastTheImage",
                  false,
                  4,
                  2,
                  fliDelta(1, {fliLine({fliLiteral(0, {1})}), fliLine({fliLiteral(0, {2})}),
                               fliLine({fliLiteral(0, {3})})}),
                  {{1, 0, {1}}},
                  16},
        DeltaCase{"linesToSkipPastTheImage",
                  false,
                  4,
                  2,
                  fliDelta(65535, {fliLine({fliLiteral(0, {1})}), fliLine({fliLiteral(0, {2})})}),
                  {},
                  12},
        // A field the data cannot supply ends the chunk; earlier rows stay.
        DeltaCase{"literalCutShort",
                  false,
                  4,
                  2,
                  fliDelta(0, {fliLine({fliLiteral(0, {1, 2})}),
                               fliLine({fliLiteral(0, {3}), fliLiteral(0, {4, 5, 6})})}),
                  {{0, 0, {1, 2}}, {1, 0, {3}}},
                  kAnyConsumed,
                  4 + 5 + 4 + 3},
        DeltaCase{"headerCutShort",
                  false,
                  4,
                  2,
                  fliDelta(0, {fliLine({fliLiteral(0, {1})})}),
                  {},
                  kAnyConsumed,
                  3}),
    [](const auto& param) { return std::string(param.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Flc, Delta,
    ::testing::Values(
        DeltaCase{"lineCountZero",
                  true,
                  4,
                  4,
                  Bytes().u16(0).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  {},
                  2},
        DeltaCase{"lineCountWithBit15",
                  true,
                  4,
                  4,
                  Bytes().u16(0x8001).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  {},
                  2},
        DeltaCase{"lineCountAllOnes",
                  true,
                  4,
                  4,
                  Bytes().u16(0xFFFF).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  {},
                  2},
        // The single word 0 is a whole line record.
        DeltaCase{"recordOfTheWordZero",
                  true,
                  4,
                  3,
                  flcDelta({flcLine({}, {}), flcLine({}, {flcLiteral(0, {1, 2})})}),
                  {{1, 0, {1, 2}}},
                  10},
        DeltaCase{
            "lastByteWord",
            true,
            4,
            3,
            flcDelta({flcLine({flcLastByte(0x23)}, {}), flcLine({}, {flcLiteral(0, {5, 6})})}),
            {{0, 3, {0x23}}, {1, 0, {5, 6}}},
            12},
        // Skip -3, one packet (skip 0, one pair 0x11 0x22): row 3 only.
        DeltaCase{"skipMinusThree",
                  true,
                  4,
                  6,
                  flcDelta({flcLine({flcSkip(3)}, {flcLiteral(0, {0x11, 0x22})})}),
                  {{3, 0, {0x11, 0x22}}},
                  10},
        DeltaCase{
            "skipWordsAddUp",
            true,
            2,
            8,
            flcDelta({flcLine({flcSkip(1), flcSkip(2)}, {}), flcLine({}, {flcLiteral(0, {7, 7})})}),
            {{4, 0, {7, 7}}},
            14},
        // A last-byte word before a skip word writes the row above the skip.
        DeltaCase{"lastByteThenSkip",
                  true,
                  4,
                  5,
                  flcDelta({flcLine({flcLastByte(0x44), flcSkip(2), flcLastByte(0x45)},
                                    {flcLiteral(1, {8, 9})})}),
                  {{0, 3, {0x44}}, {2, 3, {0x45}}, {2, 1, {8, 9}}},
                  14},
        DeltaCase{"pairOnce",
                  true,
                  6,
                  1,
                  flcDelta({flcLine({}, {flcPairs(1, 1, 0xA, 0xB)})}),
                  {{0, 1, {0xA, 0xB}}},
                  8},
        // 128 pairs: 256 pixels, and the column moves on by 256.
        DeltaCase{"pairs128",
                  true,
                  300,
                  1,
                  flcDelta({flcLine({}, {flcPairs(4, 128, 0xA, 0xB), flcLiteral(0, {0xC, 0xD})})}),
                  {{0, 4, pairs(128, 0xA, 0xB)}, {0, 260, {0xC, 0xD}}},
                  12},
        DeltaCase{"pairsOfOneValue",
                  true,
                  8,
                  1,
                  flcDelta({flcLine({}, {flcPairs(2, 3, 6, 6)})}),
                  {{0, 2, Pixels(6, 6)}},
                  8},
        DeltaCase{"literalPairs",
                  true,
                  8,
                  1,
                  flcDelta({flcLine({}, {flcLiteral(1, {1, 2, 3, 4}), flcLiteral(1, {5, 6})})}),
                  {{0, 1, {1, 2, 3, 4}}, {0, 6, {5, 6}}},
                  14},
        // Runs past the row's end are clipped, to the pixel.
        DeltaCase{"pairsPastTheRowEnd",
                  true,
                  5,
                  2,
                  flcDelta({flcLine({}, {flcPairs(0, 3, 0xA, 0xB)}),
                            flcLine({}, {flcPairs(2, 128, 0xC, 0xD)})}),
                  {{0, 0, {0xA, 0xB, 0xA, 0xB, 0xA}}, {1, 2, {0xC, 0xD, 0xC}}},
                  14},
        DeltaCase{"literalPastTheRowEnd",
                  true,
                  4,
                  2,
                  flcDelta({flcLine({}, {flcLiteral(3, {1, 2, 3, 4})}),
                            flcLine({}, {flcLiteral(0, {5, 6})})}),
                  {{0, 3, {1}}, {1, 0, {5, 6}}},
                  16},
        DeltaCase{"skipPastTheImage",
                  true,
                  4,
                  4,
                  flcDelta({flcLine({flcSkip(16384), flcLastByte(1)}, {flcLiteral(0, {1, 2})})}),
                  {},
                  12},
        DeltaCase{
            "linesPastTheImage",
            true,
            2,
            2,
            flcDelta({flcLine({}, {flcLiteral(0, {1, 1})}), flcLine({}, {flcLiteral(0, {2, 2})}),
                      flcLine({flcLastByte(3)}, {flcLiteral(0, {3, 3})})}),
            {{0, 0, {1, 1}}, {1, 0, {2, 2}}},
            22},
        DeltaCase{
            "lastByteOfAnEmptyRow", true, 0, 2, flcDelta({flcLine({flcLastByte(1)}, {})}), {}, 6},
        DeltaCase{"pairCutShort",
                  true,
                  4,
                  2,
                  flcDelta({flcLine({}, {flcLiteral(0, {1, 2})}),
                            flcLine({flcLastByte(9)}, {flcPairs(0, 2, 3, 4)})}),
                  {{0, 0, {1, 2}}, {1, 3, {9}}},
                  kAnyConsumed,
                  2 + 6 + 2 + 2 + 3}),
    [](const auto& param) { return std::string(param.param.label); });

// Skip words read as -1, -2 and -16384 pass over that many rows.
class FlcSkipWord : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FlcSkipWord, PassesOverItsAbsoluteValueInRows) {
  const std::uint32_t skip = GetParam();
  const Bytes payload =
      flcDelta({flcLine({flcSkip(static_cast<std::int32_t>(skip))}, {flcLiteral(0, {0x11, 0x22})}),
                flcLine({}, {flcLiteral(0, {0x33, 0x44})})});
  WindowOver w(payload, 4);
  GuardedPicture image(2, skip + 3);
  decodeDeltaFlc(w.in, image.raster());
  EXPECT_EQ(image.pixels(), withWrites(Pixels(2 * (skip + 3), kFill), 2,
                                       {{skip, 0, {0x11, 0x22}}, {skip + 1, 0, {0x33, 0x44}}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FlcSkipWord, ::testing::Values(1u, 2u, 16384u));

TEST(DeltaFlc, PacketCountWithBit14SetIsACount) {
  // 0x4000 packets: 16383 that write nothing, then one pair at column 0. The
  // record is eight windows long and comes in through forced top-ups.
  Bytes line;
  line.u16(0x4000);
  for (int i = 0; i < 0x3FFF; ++i) line.append(flcLiteral(0, {}));
  line.append(flcLiteral(0, {0xAB, 0xCD}));
  const Bytes payload = flcDelta({line, flcLine({}, {flcLiteral(1, {0xEF, 0x12})})});
  WindowOver w(payload, 8);
  GuardedPicture image(4, 3);
  decodeDeltaFlc(w.in, image.raster());
  EXPECT_EQ(image.pixels(),
            withWrites(Pixels(12, kFill), 4, {{0, 0, {0xAB, 0xCD}}, {1, 1, {0xEF, 0x12}}}));
  EXPECT_EQ(w.consumed(), payload.size());
}

// Many records of one kind, more than a window holds. Every record starts
// with a refill, which tops up once twice the stride or fewer bytes are held:
// the top-up asks for exactly the window's room, and the records after it
// decode right, only if cursor and avail moved by each record's length.
struct RecordCase {
  const char* label;
  bool flc;
  Bytes record;
  Pixels row;              // what one record makes of a row of kFill
  std::uint32_t rowsEach;  // rows a record moves down by
  friend std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.label; }
};

class DeltaRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DeltaRecords, KeepCursorAndAvailExact) {
  const RecordCase& c = GetParam();
  const std::uint32_t width = static_cast<std::uint32_t>(c.row.size());
  const std::uint32_t threshold = 2 * width;
  const std::uint32_t lead = c.flc ? 2 : 4;
  // About one and a half windows: the one top-up brings in all the rest.
  const std::size_t count = 3 * InputWindow::kSize / (2 * c.record.size());
  Bytes payload = c.flc ? Bytes().u16(static_cast<std::uint32_t>(count))
                        : Bytes().u16(0).u16(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) payload.append(c.record);
  // The first record to start with twice the stride or fewer bytes held.
  std::size_t held = InputWindow::kSize - lead;
  while (held > threshold) held -= c.record.size();
  const std::size_t rest = payload.size() - InputWindow::kSize;

  WindowOver w(payload, threshold);
  const std::uint32_t rows = static_cast<std::uint32_t>(count * c.rowsEach);
  GuardedPicture image(width, rows);
  (c.flc ? decodeDeltaFlc : decodeDeltaFli)(w.in, image.raster());
  EXPECT_EQ(w.stream.calls,
            (Calls{"read(4096)=4096", "read(" + std::to_string(InputWindow::kSize - held) +
                                          ")=" + std::to_string(rest)}));
  EXPECT_EQ(w.consumed(), payload.size());
  for (std::uint32_t r = 0; r < rows; ++r) {
    const Pixels& expected = r % c.rowsEach == c.rowsEach - 1 ? c.row : Pixels(width, kFill);
    ASSERT_EQ(Pixels(image.bytes.begin() +
                         static_cast<std::ptrdiff_t>(GuardedPicture::kGuard + r * width),
                     image.bytes.begin() +
                         static_cast<std::ptrdiff_t>(GuardedPicture::kGuard + (r + 1) * width)),
              expected)
        << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaRecords,
    ::testing::Values(
        RecordCase{"fliNoPackets", false, fliLine({}), Pixels(8, kFill), 1},
        RecordCase{"fliRun", false, fliLine({fliRun(1, 3, 7)}), {kFill, 7, 7, 7, kFill, kFill}, 1},
        RecordCase{"fliLiteral",
                   false,
                   fliLine({fliLiteral(2, {1, 2, 3, 4, 5})}),
                   {kFill, kFill, 1, 2, 3, 4, 5},
                   1},
        RecordCase{
            "fliMixed",
            false,
            fliLine({fliLiteral(0, {}), fliRun(0, 2, 9), fliLiteral(1, {4}), fliRun(1, 1, 8)}),
            {9, 9, kFill, 4, kFill, 8, kFill},
            1},
        RecordCase{"flcWordZero", true, flcLine({}, {}), Pixels(6, kFill), 1},
        RecordCase{"flcLastByte",
                   true,
                   flcLine({flcLastByte(0x23)}, {}),
                   {kFill, kFill, kFill, kFill, kFill, 0x23},
                   1},
        RecordCase{"flcPairs",
                   true,
                   flcLine({}, {flcPairs(1, 2, 3, 4)}),
                   {kFill, 3, 4, 3, 4, kFill, kFill},
                   1},
        // Skip one row, then write: every second row.
        RecordCase{
            "flcSkipLastByteAndLiteral",
            true,
            flcLine({flcSkip(1), flcLastByte(5)}, {flcLiteral(0, {1, 2}), flcPairs(1, 1, 6, 7)}),
            {1, 2, kFill, 6, 7, kFill, kFill, 5},
            2}),
    [](const auto& param) { return std::string(param.param.label); });

// Through the reader: a delta chunk changes the last frame's image in place
// and touches neither the palette nor the stamp.
TEST(DeltaInReader, ChangesOnlyTheImage) {
  const Bytes colours = colorPayload({colorPacket(0, sequence(768, 11))});
  const Bytes stamp = stampHead(1, 2, FPS_COPY).bytes({1, 2});
  const Bytes first = Bytes().bytes({1, 2, 3, 4, 5, 6, 7, 8});
  const std::vector<Bytes> frames = {
      frame({chunk(COLOR_256, colours), chunk(FLI_COPY, first), chunk(PSTAMP, stamp)}),
      frame({chunk(DELTA_FLC, flcDelta({flcLine({flcSkip(1)}, {flcLiteral(1, {0x21, 0x22})})}))}),
      frame({chunk(DELTA_FLI, fliDelta(0, {fliLine({fliRun(0, 2, 0x31)})}))})};
  OpenReader r(flicFile({.frames = 3, .width = 4, .height = 2}, frames));
  ASSERT_EQ(r.opened, 1);
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(r.rows(2, 4), (Pixels{1, 2, 3, 4, 5, 0x21, 0x22, 8}));
  ASSERT_EQ(r.reader.advance(1), 3);
  EXPECT_EQ(r.rows(2, 4), (Pixels{0x31, 0x31, 3, 4, 5, 0x21, 0x22, 8}));
  const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  EXPECT_EQ(Pixels(palette, palette + 768), sequence(768, 11));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(1, 2), (Pixels{1, 2}));
}

}  // namespace
