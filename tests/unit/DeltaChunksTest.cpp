// DELTA_FLI and DELTA_FLC: which rows and columns a chunk changes, the skip
// words and last-byte words, runs clipped at the row and the image, and the
// window kept exact record by record.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "decode/DeltaChunks.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::uint8_t kFill = 0x5A;  // what the previous frame left
// Stands in for the byte count in cases whose data ends early. For those only the pixels and the
// guards are compared, not how far the cursor got. No payload can be SIZE_MAX bytes long, so it
// never collides with a real count.
constexpr std::size_t kAnyConsumed = SIZE_MAX;

// The result holds 2 * count pixels: pairs(128, 0xA, 0xB) is the 256 pixels that pairs128 expects
// from column 4 on. A count of 0 gives an empty vector.
Pixels pairs(std::size_t count, std::uint8_t first, std::uint8_t second) {
  Pixels out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(first);
    out.push_back(second);
  }
  return out;
}

// One chunk payload and what decoding it must leave behind. The flc flag picks the decoder and the
// longest packet, so it has to agree with the helpers that built the payload: an FLI payload opens
// with two words, rows to skip and line count, an FLC payload with the line count alone.
struct DeltaCase {
  const char* label;
  bool flc;
  std::uint32_t width;
  std::uint32_t rows;
  Bytes payload;
  // Row, column and pixels, already clipped by hand to the row and the image. In the FLI case
  // literalPastTheRowEnd, four pixels sent to column 2 of a row of 4 are listed as {1, 2} only.
  // Whatever is not listed must still hold kFill.
  std::vector<Write> writes;
  std::size_t consumed;
  // A smaller value cuts the data inside the payload. In literalCutShort, 4 + 5 + 4 + 3 covers the
  // header, the whole first line, the second line's packet count with its first packet, and then a
  // skip, a count and one of three pixels. That one pixel, 4, is not among the expected writes: an
  // incomplete literal writes nothing at all.
  std::size_t dataEndsAt = SIZE_MAX;  // SIZE_MAX: 16 bytes of the next chunk follow
  // GoogleTest prints a parameter through this operator when it reports a failure, so the output
  // shows the label instead of the raw bytes of the struct.
  friend std::ostream& operator<<(std::ostream& os, const DeltaCase& c) { return os << c.label; }
};

// Holds no state of its own. All that a run needs is in the parameter, which lets one test body
// serve the FLI and the FLC suite alike.
class Delta : public ::testing::TestWithParam<DeltaCase> {};

// The most one packet takes: skip, count and 127 literal units.
std::uint32_t longestPacket(const DeltaCase& c) { return c.flc ? 2 + 2 * 127 : 2 + 127; }

// No feed: as the chunk walk feeds it, 16 bytes of the next chunk behind
// the payload in a whole window.
constexpr std::optional<Feed> kAsWalked;

// Decodes the case once, through the window that the feed asks for, and compares the pixels, the
// guards and, where the case gives one, the byte count. SCOPED_TRACE adds the feed to any failure
// message, since the same case runs several times within one test.
void expectDecodes(const DeltaCase& c, std::optional<Feed> feed) {
  SCOPED_TRACE(feed ? feedName(*feed) : "as walked");
  std::optional<WindowOver> walked;
  std::optional<FedWindow> fed;
  // Exactly one of the two optionals is filled. Each emplace returns a reference to the object
  // inside its optional, and both optionals live to the end of the function, so w stays valid
  // through the decode and the checks after it.
  WindowOver& w = feed ? fed.emplace(c.payload, c.dataEndsAt, 2 * c.width, *feed, longestPacket(c))
                       : walked.emplace(chunkData(c.payload, c.dataEndsAt), 2 * c.width);
  GuardedPicture image(c.width, c.rows);
  (c.flc ? decodeDeltaFlc : decodeDeltaFli)(w.in, image.raster());
  // The expected picture starts as kFill everywhere and then takes the listed writes, so a stray
  // write into an unlisted pixel fails as surely as a missing one. Widening the width to size_t
  // first keeps the product out of 32-bit arithmetic.
  EXPECT_EQ(image.pixels(),
            withWrites(Pixels(std::size_t{c.width} * c.rows, kFill), c.width, c.writes));
  // The pixel comparison cannot see bytes outside the picture. A run clipped one pixel too late on
  // the last row would show up only here.
  EXPECT_TRUE(image.guardsIntact());
  if (c.consumed != kAnyConsumed) {
    // Lines outside the image change no pixel, so only this count shows that they were still read
    // through. In linesToSkipPastTheImage nothing is written, yet all 12 bytes must be taken.
    EXPECT_EQ(w.consumed(), c.consumed);
  }
}

// Changes only what its records name: as walked, through the unchecked
// loop (padded) and field by field (starved).
TEST_P(Delta, SameOnTheHeldAndTheCheckedPath) {
  // Each pass builds its own window and picture, so pixels written under one feed cannot hide a
  // miss under the next.
  for (const std::optional<Feed> feed :
       {kAsWalked, std::optional(Feed::padded), std::optional(Feed::starved)})
    expectDecodes(GetParam(), feed);
}

// Labels become part of the test names, so they must be unique within a suite and hold only
// letters, digits and underscores; the Flc suite can reuse some because its prefix differs. The
// byte counts add up as 4 for the header, 1 per line for its packet count, 2 plus the pixels per
// literal and 3 per run: runOf128 is 4 + 1 + 3 + 3 = 11. In lineCountZero a line follows the
// header as bait and must stay unread. In countZeroStillMovesByItsSkip the skips 3 and 2 add up to
// column 5.
INSTANTIATE_TEST_SUITE_P(
    Fli, Delta,
    ::testing::Values(
        DeltaCase{.label = "lineCountZero",
                  .flc = false,
                  .width = 4,
                  .rows = 8,
                  .payload = Bytes().u16(3).u16(0).append(fliLine({fliLiteral(0, {1})})),
                  .writes = {},
                  .consumed = 4},
        DeltaCase{.label = "linesToSkipThreeCountTwo",
                  .flc = false,
                  .width = 4,
                  .rows = 8,
                  .payload = fliDelta(3, {fliLine({fliLiteral(0, {1, 2, 3, 4})}),
                                          fliLine({fliLiteral(0, {5, 6, 7, 8})})}),
                  .writes = {{3, 0, {1, 2, 3, 4}}, {4, 0, {5, 6, 7, 8}}},
                  .consumed = 18},
        DeltaCase{.label = "packetCountZeroLeavesItsRow",
                  .flc = false,
                  .width = 4,
                  .rows = 3,
                  .payload = fliDelta(0, {fliLine({}), fliLine({fliLiteral(1, {9})})}),
                  .writes = {{1, 1, {9}}},
                  .consumed = 9},
        DeltaCase{.label = "runOf128",
                  .flc = false,
                  .width = 200,
                  .rows = 1,
                  .payload = fliDelta(0, {fliLine({fliRun(5, 128, 0x77), fliLiteral(0, {0x33})})}),
                  .writes = {{0, 5, Pixels(128, 0x77)}, {0, 133, {0x33}}},
                  .consumed = 11},
        DeltaCase{.label = "literalOf127",
                  .flc = false,
                  .width = 127,
                  .rows = 1,
                  .payload = fliDelta(0, {fliLine({fliLiteral(0, sequence(127, 1))})}),
                  .writes = {{0, 0, sequence(127, 1)}},
                  .consumed = 134},
        DeltaCase{.label = "countZeroStillMovesByItsSkip",
                  .flc = false,
                  .width = 8,
                  .rows = 1,
                  .payload = fliDelta(0, {fliLine({fliLiteral(3, {}), fliLiteral(2, {7})})}),
                  .writes = {{0, 5, {7}}},
                  .consumed = 10},
        // (skip 2, count 3) then (skip 1, count 1): columns 2, 3, 4 and then 6.
        DeltaCase{.label = "skipsCountFromTheEndOfTheRun",
                  .flc = false,
                  .width = 8,
                  .rows = 1,
                  .payload = fliDelta(0, {fliLine({fliLiteral(2, {1, 2, 3}), fliLiteral(1, {4})})}),
                  .writes = {{0, 2, {1, 2, 3}}, {0, 6, {4}}},
                  .consumed = 13},
        DeltaCase{.label = "literalPastTheRowEnd",
                  .flc = false,
                  .width = 4,
                  .rows = 2,
                  .payload = fliDelta(0, {fliLine({fliLiteral(2, {1, 2, 3, 4})}),
                                          fliLine({fliLiteral(0, {7})})}),
                  .writes = {{0, 2, {1, 2}}, {1, 0, {7}}},
                  .consumed = 15},
        DeltaCase{
            .label = "runPastTheRowEnd",
            .flc = false,
            .width = 4,
            .rows = 2,
            .payload = fliDelta(0, {fliLine({fliRun(3, 128, 9)}), fliLine({fliRun(0, 1, 7)})}),
            .writes = {{0, 3, {9}}, {1, 0, {7}}},
            .consumed = 12},
        DeltaCase{.label = "skipPastTheRowEnd",
                  .flc = false,
                  .width = 4,
                  .rows = 1,
                  .payload = fliDelta(0, {fliLine({fliLiteral(255, {1}), fliLiteral(255, {2})})}),
                  .writes = {},
                  .consumed = 11},
        DeltaCase{
            .label = "linesPastTheImage",
            .flc = false,
            .width = 4,
            .rows = 2,
            .payload = fliDelta(1, {fliLine({fliLiteral(0, {1})}), fliLine({fliLiteral(0, {2})}),
                                    fliLine({fliLiteral(0, {3})})}),
            .writes = {{1, 0, {1}}},
            .consumed = 16},
        DeltaCase{.label = "linesToSkipPastTheImage",
                  .flc = false,
                  .width = 4,
                  .rows = 2,
                  .payload = fliDelta(65535, {fliLine({fliLiteral(0, {1})}),
                                              fliLine({fliLiteral(0, {2})})}),
                  .writes = {},
                  .consumed = 12},
        // A field the data cannot supply ends the chunk; earlier rows stay.
        DeltaCase{.label = "literalCutShort",
                  .flc = false,
                  .width = 4,
                  .rows = 2,
                  .payload = fliDelta(0, {fliLine({fliLiteral(0, {1, 2})}),
                                          fliLine({fliLiteral(0, {3}), fliLiteral(0, {4, 5, 6})})}),
                  .writes = {{0, 0, {1, 2}}, {1, 0, {3}}},
                  .consumed = kAnyConsumed,
                  .dataEndsAt = 4 + 5 + 4 + 3},
        DeltaCase{.label = "headerCutShort",
                  .flc = false,
                  .width = 4,
                  .rows = 2,
                  .payload = fliDelta(0, {fliLine({fliLiteral(0, {1})})}),
                  .writes = {},
                  .consumed = kAnyConsumed,
                  .dataEndsAt = 3}),
    [](const auto& param) { return std::string(param.param.label); });

// Byte counts here are 2 for the line count, 2 per skip, last-byte or packet-count word, 2 plus
// the pixels per literal and 4 per pair packet: lastByteThenSkip is 2 + 3 * 2 + 2 + 4 = 14. A line
// count with bit 15 set must act as no lines, so only its own 2 bytes are taken. In skipWordsAddUp
// the skips lead to row 3, whose packet count of 0 leaves it alone, and the next record writes row
// 4. In pairCutShort the last-byte word has already written its pixel when the cut packet ends the
// chunk.
INSTANTIATE_TEST_SUITE_P(
    Flc, Delta,
    ::testing::Values(
        DeltaCase{.label = "lineCountZero",
                  .flc = true,
                  .width = 4,
                  .rows = 4,
                  .payload = Bytes().u16(0).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  .writes = {},
                  .consumed = 2},
        DeltaCase{.label = "lineCountWithBit15",
                  .flc = true,
                  .width = 4,
                  .rows = 4,
                  .payload = Bytes().u16(0x8001).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  .writes = {},
                  .consumed = 2},
        DeltaCase{.label = "lineCountAllOnes",
                  .flc = true,
                  .width = 4,
                  .rows = 4,
                  .payload = Bytes().u16(0xFFFF).append(flcLine({}, {flcLiteral(0, {1, 2})})),
                  .writes = {},
                  .consumed = 2},
        // The single word 0 is a whole line record.
        DeltaCase{.label = "recordOfTheWordZero",
                  .flc = true,
                  .width = 4,
                  .rows = 3,
                  .payload = flcDelta({flcLine({}, {}), flcLine({}, {flcLiteral(0, {1, 2})})}),
                  .writes = {{1, 0, {1, 2}}},
                  .consumed = 10},
        DeltaCase{.label = "lastByteWord",
                  .flc = true,
                  .width = 4,
                  .rows = 3,
                  .payload = flcDelta({flcLine({flcLastByte(0x23)}, {}),
                                       flcLine({}, {flcLiteral(0, {5, 6})})}),
                  .writes = {{0, 3, {0x23}}, {1, 0, {5, 6}}},
                  .consumed = 12},
        // Skip -3, one packet (skip 0, one pair 0x11 0x22): row 3 only.
        DeltaCase{.label = "skipMinusThree",
                  .flc = true,
                  .width = 4,
                  .rows = 6,
                  .payload = flcDelta({flcLine({flcSkip(3)}, {flcLiteral(0, {0x11, 0x22})})}),
                  .writes = {{3, 0, {0x11, 0x22}}},
                  .consumed = 10},
        DeltaCase{.label = "skipWordsAddUp",
                  .flc = true,
                  .width = 2,
                  .rows = 8,
                  .payload = flcDelta({flcLine({flcSkip(1), flcSkip(2)}, {}),
                                       flcLine({}, {flcLiteral(0, {7, 7})})}),
                  .writes = {{4, 0, {7, 7}}},
                  .consumed = 14},
        // A last-byte word before a skip word writes the row above the skip.
        DeltaCase{.label = "lastByteThenSkip",
                  .flc = true,
                  .width = 4,
                  .rows = 5,
                  .payload = flcDelta({flcLine({flcLastByte(0x44), flcSkip(2), flcLastByte(0x45)},
                                               {flcLiteral(1, {8, 9})})}),
                  .writes = {{0, 3, {0x44}}, {2, 3, {0x45}}, {2, 1, {8, 9}}},
                  .consumed = 14},
        DeltaCase{.label = "pairOnce",
                  .flc = true,
                  .width = 6,
                  .rows = 1,
                  .payload = flcDelta({flcLine({}, {flcPairs(1, 1, 0xA, 0xB)})}),
                  .writes = {{0, 1, {0xA, 0xB}}},
                  .consumed = 8},
        // 128 pairs: 256 pixels, and the column moves on by 256.
        DeltaCase{.label = "pairs128",
                  .flc = true,
                  .width = 300,
                  .rows = 1,
                  .payload = flcDelta({flcLine({}, {flcPairs(4, 128, 0xA, 0xB),
                                                    flcLiteral(0, {0xC, 0xD})})}),
                  .writes = {{0, 4, pairs(128, 0xA, 0xB)}, {0, 260, {0xC, 0xD}}},
                  .consumed = 12},
        DeltaCase{.label = "pairsOfOneValue",
                  .flc = true,
                  .width = 8,
                  .rows = 1,
                  .payload = flcDelta({flcLine({}, {flcPairs(2, 3, 6, 6)})}),
                  .writes = {{0, 2, Pixels(6, 6)}},
                  .consumed = 8},
        DeltaCase{.label = "literalPairs",
                  .flc = true,
                  .width = 8,
                  .rows = 1,
                  .payload = flcDelta({flcLine({}, {flcLiteral(1, {1, 2, 3, 4}),
                                                    flcLiteral(1, {5, 6})})}),
                  .writes = {{0, 1, {1, 2, 3, 4}}, {0, 6, {5, 6}}},
                  .consumed = 14},
        // Runs past the row's end are clipped, to the pixel.
        DeltaCase{.label = "pairsPastTheRowEnd",
                  .flc = true,
                  .width = 5,
                  .rows = 2,
                  .payload = flcDelta({flcLine({}, {flcPairs(0, 3, 0xA, 0xB)}),
                                       flcLine({}, {flcPairs(2, 128, 0xC, 0xD)})}),
                  .writes = {{0, 0, {0xA, 0xB, 0xA, 0xB, 0xA}}, {1, 2, {0xC, 0xD, 0xC}}},
                  .consumed = 14},
        DeltaCase{.label = "literalPastTheRowEnd",
                  .flc = true,
                  .width = 4,
                  .rows = 2,
                  .payload = flcDelta({flcLine({}, {flcLiteral(3, {1, 2, 3, 4})}),
                                       flcLine({}, {flcLiteral(0, {5, 6})})}),
                  .writes = {{0, 3, {1}}, {1, 0, {5, 6}}},
                  .consumed = 16},
        DeltaCase{.label = "skipPastTheImage",
                  .flc = true,
                  .width = 4,
                  .rows = 4,
                  .payload = flcDelta({flcLine({flcSkip(16384), flcLastByte(1)},
                                               {flcLiteral(0, {1, 2})})}),
                  .writes = {},
                  .consumed = 12},
        DeltaCase{.label = "linesPastTheImage",
                  .flc = true,
                  .width = 2,
                  .rows = 2,
                  .payload = flcDelta({flcLine({}, {flcLiteral(0, {1, 1})}),
                                       flcLine({}, {flcLiteral(0, {2, 2})}),
                                       flcLine({flcLastByte(3)}, {flcLiteral(0, {3, 3})})}),
                  .writes = {{0, 0, {1, 1}}, {1, 0, {2, 2}}},
                  .consumed = 22},
        DeltaCase{.label = "lastByteOfAnEmptyRow",
                  .flc = true,
                  .width = 0,
                  .rows = 2,
                  .payload = flcDelta({flcLine({flcLastByte(1)}, {})}),
                  .writes = {},
                  .consumed = 6},
        DeltaCase{.label = "pairCutShort",
                  .flc = true,
                  .width = 4,
                  .rows = 2,
                  .payload = flcDelta({flcLine({}, {flcLiteral(0, {1, 2})}),
                                       flcLine({flcLastByte(9)}, {flcPairs(0, 2, 3, 4)})}),
                  .writes = {{0, 0, {1, 2}}, {1, 3, {9}}},
                  .consumed = kAnyConsumed,
                  .dataEndsAt = 2 + 6 + 2 + 2 + 3}),
    [](const auto& param) { return std::string(param.param.label); });

// Skip words read as -1, -2 and -16384 pass over that many rows.
class FlcSkipWord : public ::testing::TestWithParam<std::uint32_t> {};

// As 16-bit words the skips run from 0xFFFF for -1 down to 0xC000 for -16384, the lowest value
// with both top bits set. The parameters cover both ends of that range.
TEST_P(FlcSkipWord, PassesOverItsAbsoluteValueInRows) {
  const std::uint32_t skip = GetParam();
  // The second record has no skip word, so it must land on the row right after the first. That
  // shows the skip applies once and does not carry over.
  const Bytes payload =
      flcDelta({flcLine({flcSkip(static_cast<std::int32_t>(skip))}, {flcLiteral(0, {0x11, 0x22})}),
                flcLine({}, {flcLiteral(0, {0x33, 0x44})})});
  WindowOver w(payload, 4);
  // Three rows more than the skip: one for each record and a last one that must stay kFill. With a
  // skip of 2 the image has 5 rows, of which rows 2 and 3 are written.
  GuardedPicture image(2, skip + 3);
  decodeDeltaFlc(w.in, image.raster());
  EXPECT_EQ(image.pixels(), withWrites(Pixels(2 * (skip + 3), kFill), 2,
                                       {{skip, 0, {0x11, 0x22}}, {skip + 1, 0, {0x33, 0x44}}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FlcSkipWord, ::testing::Values(1u, 2u, 16384u));

// A longest literal packet whose last byte lies one past the window: the
// unchecked loop must leave it to the checked one, which tops the window up.
// The stream holds the header, then one record of 31 packets that end 128
// bytes before the window's end, then the longest packet and the next chunk.
TEST(DeltaFli, LongestPacketOneByteShortOfTheWindowEndIsToppedUp) {
  // Wide enough for two things. The packets end at column 30 * 127 + 95 + 127 = 4032, so no
  // clipping takes part, and twice the width is more than the window can hold, so the record's
  // start tops up even with 4092 bytes at hand.
  constexpr std::uint32_t kWidth = 4096;
  std::vector<Bytes> packets;
  Pixels expected(kWidth, kFill);
  std::uint32_t column = 0;
  // Adds one packet to the record and the same pixels to the expected row, then moves the column
  // on, which matches packets that all have skip 0. The counts must not add up to more than
  // kWidth, because std::copy does not check the end of the row.
  auto literal = [&](std::uint32_t count) {
    packets.push_back(fliLiteral(0, sequence(count, column)));
    const Pixels values = sequence(count, column);
    std::copy(values.begin(), values.end(), expected.begin() + column);
    column += count;
  };
  for (int i = 0; i < 30; ++i) literal(127);  // 30 x 129 bytes
  literal(95);                                // 97 bytes: the window's 3968th byte is next
  literal(127);
  // The payload is 4 header bytes, 1 packet count, 3870 + 97 bytes of leading packets and the
  // longest packet's 129, or 4101 in all.
  const Bytes payload = fliDelta(0, {fliLine(packets)});
  // With the 16 bytes of the next chunk the stream holds 4117 bytes, which the three reads below
  // split into 4096 + 4 + 17. The last read asks for 3970 and not 3968 because the packet's skip
  // and count bytes are already taken by then: 126 bytes are held and 127 pixels are needed.
  WindowOver w(chunkData(payload, SIZE_MAX), 2 * kWidth);
  GuardedPicture image(kWidth, 1);
  decodeDeltaFli(w.in, image.raster());
  // The record's refill moved the window on by the 4 header bytes; the last
  // packet then starts 128 bytes before its end and needs one more read.
  EXPECT_EQ(w.stream.calls, (Calls{"read(4096)=4096", "read(4)=4", "read(3970)=17"}));
  EXPECT_EQ(image.pixels(), expected);
  // The last read also brought in the next chunk's 16 bytes. They may sit in the window but must
  // not count as consumed.
  EXPECT_EQ(w.consumed(), payload.size());
}

TEST(DeltaFlc, PacketCountWithBit14SetIsACount) {
  // 0x4000 packets: 16383 that write nothing, then one pair at column 0. The
  // record is eight windows long and comes in through forced top-ups.
  Bytes line;
  // Written by hand because the packet count itself is under test. The word has bit 14 set and bit
  // 15 clear, and the number of packets appended below must equal it exactly.
  line.u16(0x4000);
  // Each filler packet is 2 bytes, skip 0 and count 0, so the column is still 0 when the real pair
  // arrives. The record comes to 2 + 16383 * 2 + 4 = 32772 bytes.
  for (int i = 0; i < 0x3FFF; ++i) line.append(flcLiteral(0, {}));
  line.append(flcLiteral(0, {0xAB, 0xCD}));
  // The second record would be read from the wrong place if even one filler packet were missed or
  // taken twice. Its pair at row 1, column 1 therefore checks the cursor as well as the row step.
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
  // Must be no longer than twice the row's width. The test counts the held bytes down by this size
  // while they exceed that threshold, and a longer record could take the unsigned count below
  // zero.
  Bytes record;
  Pixels row;              // what one record makes of a row of kFill
  std::uint32_t rowsEach;  // rows a record moves down by
  friend std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.label; }
};

class DeltaRecords : public ::testing::TestWithParam<RecordCase> {};

// Works out by arithmetic which reads must happen and compares them with the recorded ones. For
// fliRun the record is 4 bytes and the row 6 wide, so the threshold is 12 and the count 1536. The
// payload is 4 + 6144 = 6148 bytes. After the header 4092 bytes are held, and records of 4 bring
// that down to 12, where the top-up asks for 4096 - 12 = 4084 and gets the remaining 2052. The
// list must match exactly, so a third read fails the test too.
TEST_P(DeltaRecords, KeepCursorAndAvailExact) {
  const RecordCase& c = GetParam();
  const std::uint32_t width = static_cast<std::uint32_t>(c.row.size());
  const std::uint32_t threshold = 2 * width;
  // Header bytes taken before the first record: one word for FLC, two for FLI.
  const std::uint32_t lead = c.flc ? 2 : 4;
  // About one and a half windows: the one top-up brings in all the rest.
  const std::size_t count = 3 * InputWindow::kSize / (2 * c.record.size());
  // The count has to fit its word, and for FLC it must also stay below 0x8000, where it would stop
  // being a line count. The shortest FLC record, 2 bytes, gives 3072 lines; the shortest FLI one,
  // 1 byte, gives 6144.
  Bytes payload = c.flc ? Bytes().u16(static_cast<std::uint32_t>(count))
                        : Bytes().u16(0).u16(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) payload.append(c.record);
  // The first record to start with twice the stride or fewer bytes held.
  std::size_t held = InputWindow::kSize - lead;
  while (held > threshold) held -= c.record.size();
  // What the first read leaves in the stream. At about half a window it is less than the room free
  // at the top-up, so the second read returns fewer bytes than it asks for.
  const std::size_t rest = payload.size() - InputWindow::kSize;

  // Only the payload is in the stream, with no bytes of a next chunk behind it, so the size of the
  // second read is exactly the rest.
  WindowOver w(payload, threshold);
  const std::uint32_t rows = static_cast<std::uint32_t>(count * c.rowsEach);
  GuardedPicture image(width, rows);
  (c.flc ? decodeDeltaFlc : decodeDeltaFli)(w.in, image.raster());
  EXPECT_EQ(w.stream.calls,
            (Calls{"read(4096)=4096", "read(" + std::to_string(InputWindow::kSize - held) +
                                          ")=" + std::to_string(rest)}));
  EXPECT_EQ(w.consumed(), payload.size());
  for (std::uint32_t r = 0; r < rows; ++r) {
    // A record writes the last of the rows it moves down by. With rowsEach 2 the odd rows carry
    // the pattern and the even ones keep kFill; with 1 every row carries it.
    const Pixels& expected = r % c.rowsEach == c.rowsEach - 1 ? c.row : Pixels(width, kFill);
    // Rows are cut out of the raw bytes, past the guard in front of the picture. Comparing row by
    // row with ASSERT stops at the first bad row and names it, where an error in one record would
    // spoil thousands of rows after it.
    ASSERT_EQ(Pixels(image.bytes.begin() +
                         static_cast<std::ptrdiff_t>(GuardedPicture::kGuard + r * width),
                     image.bytes.begin() +
                         static_cast<std::ptrdiff_t>(GuardedPicture::kGuard + (r + 1) * width)),
              expected)
        << "row " << r;
  }
}

// The rows are what the packets leave when traced by hand. In fliMixed the empty literal moves
// nothing, the run fills columns 0 and 1, skip 1 puts the 4 in column 3, and another skip 1 puts
// the 8 in column 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaRecords,
    ::testing::Values(RecordCase{.label = "fliNoPackets",
                                 .flc = false,
                                 .record = fliLine({}),
                                 .row = Pixels(8, kFill),
                                 .rowsEach = 1},
                      RecordCase{.label = "fliRun",
                                 .flc = false,
                                 .record = fliLine({fliRun(1, 3, 7)}),
                                 .row = {kFill, 7, 7, 7, kFill, kFill},
                                 .rowsEach = 1},
                      RecordCase{.label = "fliLiteral",
                                 .flc = false,
                                 .record = fliLine({fliLiteral(2, {1, 2, 3, 4, 5})}),
                                 .row = {kFill, kFill, 1, 2, 3, 4, 5},
                                 .rowsEach = 1},
                      RecordCase{.label = "fliMixed",
                                 .flc = false,
                                 .record = fliLine({fliLiteral(0, {}), fliRun(0, 2, 9),
                                                    fliLiteral(1, {4}), fliRun(1, 1, 8)}),
                                 .row = {9, 9, kFill, 4, kFill, 8, kFill},
                                 .rowsEach = 1},
                      RecordCase{.label = "flcWordZero",
                                 .flc = true,
                                 .record = flcLine({}, {}),
                                 .row = Pixels(6, kFill),
                                 .rowsEach = 1},
                      RecordCase{.label = "flcLastByte",
                                 .flc = true,
                                 .record = flcLine({flcLastByte(0x23)}, {}),
                                 .row = {kFill, kFill, kFill, kFill, kFill, 0x23},
                                 .rowsEach = 1},
                      RecordCase{.label = "flcPairs",
                                 .flc = true,
                                 .record = flcLine({}, {flcPairs(1, 2, 3, 4)}),
                                 .row = {kFill, 3, 4, 3, 4, kFill, kFill},
                                 .rowsEach = 1},
                      // Skip one row, then write: every second row.
                      RecordCase{.label = "flcSkipLastByteAndLiteral",
                                 .flc = true,
                                 .record = flcLine({flcSkip(1), flcLastByte(5)},
                                                   {flcLiteral(0, {1, 2}), flcPairs(1, 1, 6, 7)}),
                                 .row = {1, 2, kFill, 6, 7, kFill, kFill, 5},
                                 .rowsEach = 2}),
    [](const auto& param) { return std::string(param.param.label); });

// Through the reader: a delta chunk changes the last frame's image in place
// and touches neither the palette nor the stamp.
TEST(DeltaInReader, ChangesOnlyTheImage) {
  const Bytes colours = colorPayload({colorPacket(0, sequence(768, 11))});
  const Bytes stamp = stampHead(1, 2, FPS_COPY).bytes({1, 2});
  const Bytes first = Bytes().bytes({1, 2, 3, 4, 5, 6, 7, 8});
  // Only the first frame carries colours, a full image and a stamp. The second changes row 1,
  // columns 1 and 2, through an FLC skip word, and the third changes row 0, columns 0 and 1,
  // through an FLI run.
  const std::vector<Bytes> frames = {
      frame({chunk(COLOR_256, colours), chunk(FLI_COPY, first), chunk(PSTAMP, stamp)}),
      frame({chunk(DELTA_FLC, flcDelta({flcLine({flcSkip(1)}, {flcLiteral(1, {0x21, 0x22})})}))}),
      frame({chunk(DELTA_FLI, fliDelta(0, {fliLine({fliRun(0, 2, 0x31)})}))})};
  OpenReader r(flicFile({.frames = 3, .width = 4, .height = 2}, frames));
  ASSERT_EQ(r.opened, 1);
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(r.rows(2, 4), (Pixels{1, 2, 3, 4, 5, 0x21, 0x22, 8}));
  ASSERT_EQ(r.reader.advance(1), 3);
  // The third frame's chunk names only two pixels. The 0x21 and 0x22 from the second frame must
  // still be there, which shows that deltas build on the picture before them.
  EXPECT_EQ(r.rows(2, 4), (Pixels{0x31, 0x31, 3, 4, 5, 0x21, 0x22, 8}));
  const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  EXPECT_EQ(Pixels(palette, palette + 768), sequence(768, 11));
  // Selecting the stamp has to come last, because from here on rows() reads the stamp, 2 wide and
  // 1 high, and no longer the frame's image.
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(1, 2), (Pixels{1, 2}));
}

}  // namespace
