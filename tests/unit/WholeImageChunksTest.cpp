// BLACK, BYTE_RUN and FLI_COPY: every row rewritten, runs clipped at their
// row, the window topped up between rows and once more for a field that does
// not fit, and data that ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "decode/WholeImageChunks.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::uint8_t kFill = 0x5A;  // what the picture held before the chunk

Pixels filled(std::size_t count, std::uint8_t value) { return Pixels(count, value); }

Bytes lines(const std::vector<Bytes>& each) {
  Bytes out;
  for (const Bytes& l : each) out.append(l);
  return out;
}

TEST(Black, ClearsEveryPixelAndNothingElse) {
  GuardedPicture image(5, 3);
  decodeBlack(image.raster());
  EXPECT_EQ(image.pixels(), filled(15, 0));
  EXPECT_TRUE(image.guardsIntact());
}

struct ByteRunCase {
  const char* label;
  std::uint32_t width;
  std::uint32_t rows;
  Bytes payload;
  std::size_t dataEndsAt;  // SIZE_MAX: 16 bytes of the next chunk follow
  std::vector<Write> writes;
  std::size_t consumed;
  friend std::ostream& operator<<(std::ostream& os, const ByteRunCase& c) { return os << c.label; }
};

class ByteRun : public ::testing::TestWithParam<ByteRunCase> {};

// The most one packet takes: count and 128 literal bytes.
constexpr std::uint32_t kLongestPacket = 1 + 128;

// No feed: as the chunk walk feeds it, 16 bytes of the next chunk behind
// the payload in a whole window.
constexpr std::optional<Feed> kAsWalked;

void expectDecodes(const ByteRunCase& c, std::optional<Feed> feed) {
  SCOPED_TRACE(feed ? feedName(*feed) : "as walked");
  std::optional<WindowOver> walked;
  std::optional<FedWindow> fed;
  WindowOver& w = feed ? fed.emplace(c.payload, c.dataEndsAt, 2 * c.width, *feed, kLongestPacket)
                       : walked.emplace(chunkData(c.payload, c.dataEndsAt), 2 * c.width);
  GuardedPicture image(c.width, c.rows);
  decodeByteRun(w.in, image.raster());
  EXPECT_EQ(image.pixels(),
            withWrites(filled(std::size_t{c.width} * c.rows, kFill), c.width, c.writes));
  EXPECT_TRUE(image.guardsIntact());
  EXPECT_EQ(w.consumed(), c.consumed);
}

// Decodes each line into its row: as walked, through the unchecked loop
// (padded) and field by field (starved).
TEST_P(ByteRun, SameOnTheHeldAndTheCheckedPath) {
  for (const std::optional<Feed> feed :
       {kAsWalked, std::optional(Feed::padded), std::optional(Feed::starved)})
    expectDecodes(GetParam(), feed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteRun,
    ::testing::Values(
        // The packet-count byte is passed over, whatever it holds.
        ByteRunCase{.label = "countByteZero",
                    .width = 3,
                    .rows = 1,
                    .payload = brunLine({brunRun(3, 7)}, 0),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {7, 7, 7}}},
                    .consumed = 3},
        ByteRunCase{.label = "countByte255",
                    .width = 3,
                    .rows = 1,
                    .payload = brunLine({brunRun(3, 7)}, 255),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {7, 7, 7}}},
                    .consumed = 3},
        ByteRunCase{.label = "literalOf128",
                    .width = 128,
                    .rows = 1,
                    .payload = brunLine({brunLiteral(sequence(128, 1))}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, sequence(128, 1)}},
                    .consumed = 130},
        ByteRunCase{.label = "runOf127",
                    .width = 127,
                    .rows = 1,
                    .payload = brunLine({brunRun(127, 0x42)}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, filled(127, 0x42)}},
                    .consumed = 3},
        ByteRunCase{.label = "runOfZeroConsumesItsByteAndWritesNothing",
                    .width = 4,
                    .rows = 1,
                    .payload = brunLine({brunRun(0, 0x99), brunRun(4, 3)}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {3, 3, 3, 3}}},
                    .consumed = 5},
        // Width 10: run of 6, literal of 4; the next byte starts the next line.
        ByteRunCase{.label = "runThenLiteral",
                    .width = 10,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(6, 0xAA), brunLiteral({1, 2, 3, 4})}),
                                      brunLine({brunRun(10, 0xBB)})}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4}},
                               {1, 0, filled(10, 0xBB)}},
                    .consumed = 11},
        // A run past the row's end is consumed in full; the next line still
        // begins at the next row.
        ByteRunCase{.label = "runPastTheRowEnd",
                    .width = 4,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(6, 0xAA)}),
                                      brunLine({brunLiteral({1, 2}), brunRun(2, 3)})}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, filled(4, 0xAA)}, {1, 0, {1, 2, 3, 3}}},
                    .consumed = 9},
        ByteRunCase{.label = "literalPastTheRowEnd",
                    .width = 4,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(3, 1), brunLiteral({4, 5, 6})}),
                                      brunLine({brunRun(4, 2)})}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {1, 1, 1, 4}}, {1, 0, {2, 2, 2, 2}}},
                    .consumed = 10},
        ByteRunCase{.label = "literalPastTheLastRow",
                    .width = 4,
                    .rows = 1,
                    .payload = brunLine({brunLiteral(sequence(6, 1))}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {1, 2, 3, 4}}},
                    .consumed = 8},
        ByteRunCase{.label = "runPastTheLastRow",
                    .width = 4,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(4, 9)}),
                                      brunLine({brunRun(2, 1), brunRun(127, 2)})}),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {{0, 0, {9, 9, 9, 9}}, {1, 0, {1, 1, 2, 2}}},
                    .consumed = 8},
        // Rows of width 0 read no packets but still pass over their count byte.
        ByteRunCase{.label = "widthZero",
                    .width = 0,
                    .rows = 3,
                    .payload = Bytes().bytes({5, 6, 7}).append(brunRun(4, 1)),
                    .dataEndsAt = SIZE_MAX,
                    .writes = {},
                    .consumed = 3},
        // A field the data cannot supply ends the chunk; what came before stays.
        ByteRunCase{.label = "literalCutShort",
                    .width = 8,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(8, 0x11)}),
                                      brunLine({brunRun(2, 0x22), brunLiteral(sequence(6, 1))})}),
                    .dataEndsAt = 3 + 3 + 1 + 2,
                    .writes = {{0, 0, filled(8, 0x11)}, {1, 0, {0x22, 0x22}}},
                    .consumed = 7},
        ByteRunCase{.label = "runByteCutShort",
                    .width = 4,
                    .rows = 2,
                    .payload = lines({brunLine({brunRun(4, 0x11)}), brunLine({brunRun(4, 0x22)})}),
                    .dataEndsAt = 5,
                    .writes = {{0, 0, filled(4, 0x11)}},
                    .consumed = 5},
        ByteRunCase{.label = "lineCutShortBeforeItsCountByte",
                    .width = 4,
                    .rows = 2,
                    .payload = brunLine({brunRun(4, 0x11)}),
                    .dataEndsAt = 3,
                    .writes = {{0, 0, filled(4, 0x11)}},
                    .consumed = 3}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(ByteRunLine, FieldThatOutrunsTheWindowGetsOneTopUp) {
  // Width 100, so lines are topped up at 200 bytes held. Line 0 leaves 201
  // held, so line 1 starts without a top-up; 151 bytes in, its literal of 100
  // finds 49 held and is read in by a forced top-up.
  Bytes line0;
  line0.u8(0);
  for (int i = 0; i < 1946; ++i) line0.append(brunRun(0, 0x99));
  line0.append(brunRun(100, 0xAA));
  ASSERT_EQ(line0.size(), InputWindow::kSize - 201);
  Bytes line1;
  line1.u8(0);
  for (int i = 0; i < 75; ++i) line1.append(brunRun(0, 0x99));
  line1.append(brunLiteral(sequence(100, 1)));
  const Bytes data = lines({line0, line1}).repeat(0x33, 100);

  WindowOver w(data, 200);
  GuardedPicture image(100, 2);
  decodeByteRun(w.in, image.raster());
  EXPECT_EQ(w.stream.calls, (Calls{"read(4096)=4096", "read(4047)=151"}));
  EXPECT_EQ(image.pixels(), withWrites(filled(200, 0xAA), 100, {{1, 0, sequence(100, 1)}}));
  EXPECT_EQ(w.consumed(), line0.size() + line1.size());

  // The same lines with the data ending ten bytes short of the literal's end:
  // the top-up falls short, the literal is not written and the chunk ends.
  Bytes cut = lines({line0, line1});
  cut.resize(cut.size() - 10);
  WindowOver shortData(cut, 200);
  GuardedPicture second(100, 2);
  decodeByteRun(shortData.in, second.raster());
  EXPECT_EQ(shortData.stream.calls, (Calls{"read(4096)=4096", "read(4047)=41"}));
  EXPECT_EQ(second.pixels(), withWrites(filled(200, kFill), 100, {{0, 0, filled(100, 0xAA)}}));
  EXPECT_TRUE(second.guardsIntact());
}

TEST(CopyRows, HundredByFiftyRefillsWheneverLessThanARowIsHeld) {
  const Pixels rows = sequence(5000, 3);
  Bytes data = rows;
  data.repeat(0x33, 50);
  WindowOver w(data, 200);
  GuardedPicture image(100, 50);
  decodeCopy(w.in, image.raster());
  // 40 rows from the first fill; at 96 bytes held the window is topped up.
  EXPECT_EQ(w.stream.calls, (Calls{"read(4096)=4096", "read(4000)=954"}));
  EXPECT_EQ(image.pixels(), rows);
  EXPECT_EQ(w.consumed(), 5000u);
}

// A longest literal packet whose last byte lies one past the window: the
// unchecked loop must leave it to the checked one, which tops the window up.
TEST(ByteRun, LongestPacketOneByteShortOfTheWindowEndIsToppedUp) {
  constexpr std::uint32_t kWidth = 4096;
  std::vector<Bytes> packets;
  Pixels expected;
  auto literal = [&](std::uint32_t count) {
    const Pixels values = sequence(count, static_cast<std::uint32_t>(expected.size()));
    packets.push_back(brunLiteral(values));
    expected.insert(expected.end(), values.begin(), values.end());
  };
  for (int i = 0; i < 30; ++i) literal(128);  // 30 x 129 bytes after the count byte
  literal(96);                                // 97 bytes: the window's 3968th byte is next
  literal(128);
  packets.push_back(brunRun(32, 0x61));
  expected.resize(kWidth, 0x61);
  const Bytes payload = brunLine(packets);
  WindowOver w(chunkData(payload, SIZE_MAX), 2 * kWidth);
  GuardedPicture image(kWidth, 1);
  decodeByteRun(w.in, image.raster());
  EXPECT_EQ(w.stream.calls, (Calls{"read(4096)=4096", "read(3969)=19"}));
  EXPECT_EQ(image.pixels(), expected);
  EXPECT_EQ(w.consumed(), payload.size());
}

struct CopyCase {
  const char* label;
  std::uint32_t width;
  std::uint32_t rows;
  std::size_t dataSize;  // bytes the stream holds from the payload on
  std::size_t written;   // leading image bytes that take the data
  friend std::ostream& operator<<(std::ostream& os, const CopyCase& c) { return os << c.label; }
};

class Copy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(Copy, CopiesRowsAsFarAsTheDataGoes) {
  const CopyCase& c = GetParam();
  const Pixels data = sequence(c.dataSize, 7);
  const Bytes payload = data;
  WindowOver w(payload, 2 * c.width);
  GuardedPicture image(c.width, c.rows);
  decodeCopy(w.in, image.raster());
  Pixels expected = filled(std::size_t{c.width} * c.rows, kFill);
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.written), expected.begin());
  EXPECT_EQ(image.pixels(), expected);
  EXPECT_TRUE(image.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Copy,
    ::testing::Values(
        CopyCase{.label = "wholeImage", .width = 10, .rows = 3, .dataSize = 40, .written = 30},
        // A row is taken whole or not at all.
        CopyCase{
            .label = "dataEndsInsideARow", .width = 10, .rows = 3, .dataSize = 25, .written = 20},
        CopyCase{.label = "rowOfTheWholeWindow",
                 .width = 4096,
                 .rows = 2,
                 .dataSize = 8192,
                 .written = 8192},
        // Rows wider than the window come through in pieces.
        CopyCase{.label = "rowsWiderThanTheWindow",
                 .width = 5000,
                 .rows = 2,
                 .dataSize = 10000,
                 .written = 10000},
        CopyCase{.label = "wideRowsAsFarAsTheDataGoes",
                 .width = 5000,
                 .rows = 2,
                 .dataSize = 7000,
                 .written = 7000},
        CopyCase{.label = "wideRowDataEndsInsideTheFirstWindow",
                 .width = 5000,
                 .rows = 2,
                 .dataSize = 3000,
                 .written = 3000}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(WholeImage, HeightZeroWritesNothingAndByteRunDoesNotRefill) {
  using Decode = void (*)(InputWindow&, const Raster&);
  const Decode decoders[] = {
      [](InputWindow&, const Raster& r) { decodeBlack(r); },
      [](InputWindow& in, const Raster& r) { decodeByteRun(in, r); },
      [](InputWindow& in, const Raster& r) { decodeCopy(in, r); },
  };
  for (const Decode decode : decoders) {
    WindowOver w(Bytes().repeat(3, 8192), 20);
    w.in.take(InputWindow::kSize - 10);  // low enough that a refill would read
    w.stream.takeCalls();
    GuardedPicture image(4, 0);
    decode(w.in, image.raster());
    EXPECT_TRUE(image.guardsIntact());
    EXPECT_TRUE(w.stream.calls.empty());
    EXPECT_EQ(w.in.held().size(), 10u);
  }
}

// Through the reader, on top of a frame 1 that set the image and palette.
struct WholeImageCase {
  const char* label;
  Bytes chunk;
  Pixels image;
  friend std::ostream& operator<<(std::ostream& os, const WholeImageCase& c) {
    return os << c.label;
  }
};

class WholeImageInReader : public ::testing::TestWithParam<WholeImageCase> {};

TEST_P(WholeImageInReader, RewritesTheImageAndLeavesThePalette) {
  const WholeImageCase& c = GetParam();
  const Bytes colours = colorPayload({colorPacket(0, sequence(768, 11))});
  const Bytes firstImage = lines({brunLine({brunRun(5, 1)}), brunLine({brunRun(5, 2)})});
  OpenReader r(flicFile(
      {.frames = 2, .width = 5, .height = 2},
      {frame({chunk(COLOR_256, colours), chunk(BYTE_RUN, firstImage)}), frame({c.chunk})}));
  ASSERT_EQ(r.opened, 1);
  ASSERT_EQ(r.rows(2, 5), (Pixels{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(r.rows(2, 5), c.image);
  const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  EXPECT_EQ(Pixels(palette, palette + 768), sequence(768, 11));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeImageInReader,
    ::testing::Values(
        WholeImageCase{.label = "black",
                       .chunk = chunk(BLACK, Bytes().repeat(0x44, 10)),
                       .image = filled(10, 0)},
        WholeImageCase{.label = "byteRun",
                       .chunk = chunk(BYTE_RUN, lines({brunLine({brunLiteral(sequence(5, 20))}),
                                                       brunLine({brunRun(5, 9)})})),
                       .image = {20, 21, 22, 23, 24, 9, 9, 9, 9, 9}},
        WholeImageCase{.label = "copy",
                       .chunk = chunk(FLI_COPY, Bytes().bytes({9, 8, 7, 6, 5, 4, 3, 2, 1, 0})),
                       .image = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}),
    [](const auto& param) { return std::string(param.param.label); });

}  // namespace
