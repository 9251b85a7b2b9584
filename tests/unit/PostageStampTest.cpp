// PSTAMP: the stamp's size and pixels by each sub-chunk type, the table
// translation of the image as the chunk finds it, replacement by later stamp
// chunks, and chunks the data or the memory cannot carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "decode/PostageStamp.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

Bytes copyStamp(std::uint32_t height, std::uint32_t width, const Pixels& pixels) {
  return stampHead(height, width, FPS_COPY).append(pixels);
}

// A 4 x 2 image and a table that maps k to 255 - k.
const Pixels kImage = {0, 1, 5, 200, 255, 7, 7, 128};

Pixels table() {
  Pixels out(256);
  for (std::size_t k = 0; k < 256; ++k) out[k] = static_cast<std::uint8_t>(255 - k);
  return out;
}

Pixels translated(const Pixels& image) {
  Pixels out;
  for (std::uint8_t p : image) out.push_back(static_cast<std::uint8_t>(255 - p));
  return out;
}

Bytes xlatStamp(std::uint32_t height, std::uint32_t width) {
  return stampHead(height, width, FPS_XLAT256).append(table());
}

HeaderFields smallImage(std::uint16_t frames = 1, std::uint16_t magic = FLC_MAGIC) {
  return {.magic = magic, .frames = frames, .width = 4, .height = 2};
}

TEST(PostageStamp, CopyRowsTopRowFirst) {
  // The word at offset 4 and the sub-chunk's size are never read.
  const Bytes stamp = stampHead(3, 4, FPS_COPY, 0xBEEF, 0xFFFFFFFF).append(sequence(12, 0));
  OpenReader r(oneFrameFile({.width = 6, .height = 5}, {chunk(PSTAMP, stamp)}));
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(r.attribute(ImageWidth), 6u);
  EXPECT_EQ(r.attribute(ImageLength), 5u);
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 4u);
  EXPECT_EQ(r.attribute(ImageLength), 3u);
  EXPECT_EQ(r.rows(3, 4), sequence(12, 0));
}

TEST(PostageStamp, ByteRunLinesOfTheStampsWidth) {
  // The first byte of each line is passed over whatever it holds.
  const Bytes stamp = stampHead(2, 5, FPS_BRUN)
                          .bytes({0x01, 0x05, 0x07})
                          .bytes({0x02, 0xFE, 0x01, 0x02, 0x03, 0x09});
  OpenReader r(oneFrameFile(smallImage(), {chunk(PSTAMP, stamp)}));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(2, 5), (Pixels{7, 7, 7, 7, 7, 1, 2, 9, 9, 9}));
}

TEST(PostageStamp, CopyRowsWiderThanTwiceTheImageStrideStillComeWhole) {
  // Twice the image's stride is 8, so no refill tops up a 100-byte row: the
  // row that finds 84 bytes held is read in by a forced top-up.
  const Pixels pixels = sequence(5000, 3);
  OpenReader r(oneFrameFile(smallImage(), {chunk(PSTAMP, copyStamp(50, 100, pixels))}));
  EXPECT_EQ(r.reads(), (Calls{"read(128)=128", "read(16)=16", "read(6)=6", "read(4096)=4096",
                              "read(4012)=916"}));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(50, 100), pixels);
}

struct XlatCase {
  const char* label;
  std::uint32_t height;
  std::uint32_t width;
  bool stampFirst;  // the stamp chunk stands before the image chunk
  Pixels stamp;
  friend std::ostream& operator<<(std::ostream& os, const XlatCase& c) { return os << c.label; }
};

class Translation : public ::testing::TestWithParam<XlatCase> {};

TEST_P(Translation, MapsTheImageAsTheChunkFindsIt) {
  const XlatCase& c = GetParam();
  const Bytes image = chunk(FLI_COPY, kImage);
  const Bytes stamp = chunk(PSTAMP, xlatStamp(c.height, c.width));
  OpenReader r(oneFrameFile(smallImage(), c.stampFirst ? std::vector<Bytes>{stamp, image}
                                                       : std::vector<Bytes>{image, stamp}));
  ASSERT_EQ(r.rows(2, 4), kImage);
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(c.height, c.width), c.stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Translation,
    ::testing::Values(XlatCase{.label = "sameSizeAsTheImage",
                               .height = 2,
                               .width = 4,
                               .stampFirst = false,
                               .stamp = translated(kImage)},
                      // Fewer pixels: the image's first bytes in memory order, across rows.
                      XlatCase{.label = "smallerThanTheImage",
                               .height = 3,
                               .width = 2,
                               .stampFirst = false,
                               .stamp = translated(Pixels(kImage.begin(), kImage.begin() + 6))},
                      // More pixels: only as many as the image has; the rest stay 0.
                      XlatCase{.label = "largerThanTheImage",
                               .height = 3,
                               .width = 5,
                               .stampFirst = false,
                               .stamp =
                                   [] {
                                     Pixels p = translated(kImage);
                                     p.resize(15, 0);
                                     return p;
                                   }()},
                      // Before any image chunk of frame 1 the image is still all 0.
                      XlatCase{.label = "beforeTheImageChunk",
                               .height = 2,
                               .width = 4,
                               .stampFirst = true,
                               .stamp = Pixels(8, 255)}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(PostageStamp, FrameOneDecodedAgainTranslatesTheLastFramesImage) {
  const Pixels last = {9, 9, 9, 9, 100, 101, 102, 103};
  const std::vector<Bytes> frames = {
      frame({chunk(PSTAMP, xlatStamp(2, 4)), chunk(FLI_COPY, kImage)}),
      frame({chunk(FLI_COPY, last)})};
  OpenReader r(flicFile(smallImage(2), frames));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(2, 4), Pixels(8, 255));
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(r.rows(2, 4), Pixels(8, 255));  // frame 2 has no stamp chunk
  ASSERT_EQ(r.reader.advance(1), 1);
  EXPECT_EQ(r.rows(2, 4), translated(last));
}

// The table's own top-up reads exactly what the window lacks of 256 bytes,
// even after a short read has ended the chunk for refill.
struct TableCase {
  const char* label;
  std::uint32_t maxRead;
  Calls calls;
  bool translated;
  friend std::ostream& operator<<(std::ostream& os, const TableCase& c) { return os << c.label; }
};

class TableTopUp : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableTopUp, ReadsUpTo256BytesOnce) {
  const TableCase& c = GetParam();
  WindowOver w(xlatStamp(2, 4).repeat(0x33, 300), 8, c.maxRead);
  GuardedPicture image(4, 2);
  std::copy(kImage.begin(), kImage.end(), image.raster().pixels);
  Stamp stamp;
  decodePostageStamp(w.in, stamp, image.raster(), ByteAllocator::system());
  EXPECT_EQ(w.stream.calls, c.calls);
  ASSERT_NE(stamp.pixels, nullptr);
  EXPECT_EQ(stamp.width, 4u);
  EXPECT_EQ(stamp.height, 2u);
  EXPECT_EQ(Pixels(stamp.pixels, stamp.pixels + 8),
            c.translated ? translated(kImage) : Pixels(8, 0));
  ByteAllocator::system().release(stamp.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableTopUp,
                         ::testing::Values(TableCase{.label = "tableHeld",
                                                     .maxRead = 268,
                                                     .calls = {"read(4096)=268"},
                                                     .translated = true},
                                           TableCase{.label = "topUpCompletesTheTable",
                                                     .maxRead = 200,
                                                     .calls = {"read(4096)=200", "read(68)=68"},
                                                     .translated = true},
                                           // The table is taken whole or not at all.
                                           TableCase{.label = "topUpFallsShort",
                                                     .maxRead = 100,
                                                     .calls = {"read(4096)=100", "read(168)=100"},
                                                     .translated = false}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(PostageStamp, EveryStampChunkReplacesTheStampAndReleasesTheLast) {
  TestAllocator allocator;
  OpenReader r(oneFrameFile(smallImage(), {chunk(PSTAMP, copyStamp(3, 4, sequence(12, 0))),
                                           chunk(PSTAMP, copyStamp(2, 2, {7, 8, 9, 10}))}),
               allocator);
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(allocator.live.size(), 4u);  // window, image, palette, one stamp
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 2u);
  EXPECT_EQ(r.attribute(ImageLength), 2u);
  EXPECT_EQ(r.rows(2, 2), (Pixels{7, 8, 9, 10}));
  Pixels row(4, 0xCC);
  EXPECT_EQ(r.reader.readRow(2, row.data()), 0);
  EXPECT_EQ(row, Pixels(4, 0xCC));
}

TEST(PostageStamp, SelectedStampFollowsANewStampOfAnotherSize) {
  const std::vector<Bytes> frames = {frame({chunk(PSTAMP, copyStamp(1, 2, {1, 2}))}),
                                     frame({chunk(PSTAMP, copyStamp(2, 3, sequence(6, 40)))})};
  OpenReader r(flicFile(smallImage(2), frames));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(1, 2), (Pixels{1, 2}));
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(r.attribute(ImageWidth), 3u);
  EXPECT_EQ(r.attribute(ImageLength), 2u);
  EXPECT_EQ(r.rows(2, 3), sequence(6, 40));
}

// A sub-chunk type without a decoder still makes a stamp of the chunk's
// size, replacing the last one, with no pixel written.
class UnknownSubType : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(UnknownSubType, MakesAnEmptyStampOfTheChunksSize) {
  OpenReader r(oneFrameFile(smallImage(),
                            {chunk(PSTAMP, copyStamp(2, 3, sequence(6, 1))),
                             chunk(PSTAMP, stampHead(3, 2, GetParam()).append(sequence(6, 1)))}));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 2u);
  EXPECT_EQ(r.attribute(ImageLength), 3u);
  EXPECT_EQ(r.rows(3, 2), Pixels(6, 0));
}

INSTANTIATE_TEST_SUITE_P(Types, UnknownSubType, ::testing::Values(17u, 0u, 4u, 0xFFFFu));

struct EmptyCase {
  const char* label;
  std::uint32_t height;
  std::uint32_t width;
  std::uint32_t type;
  friend std::ostream& operator<<(std::ostream& os, const EmptyCase& c) { return os << c.label; }
};

class EmptyStamp : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyStamp, IsStillAStamp) {
  const EmptyCase& c = GetParam();
  // What follows the 12 bytes would be rows if the stamp had any.
  const Bytes stamp = stampHead(c.height, c.width, c.type).bytes({1, 2, 3, 4, 5, 6, 7, 8});
  OpenReader r(oneFrameFile(smallImage(), {chunk(PSTAMP, stamp)}));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), c.width);
  EXPECT_EQ(r.attribute(ImageLength), c.height);
  Pixels row(8, 0xCC);
  // A row of an empty stamp copies nothing; a stamp of no rows has no row 0.
  EXPECT_EQ(r.reader.readRow(0, row.data()), c.height != 0 ? 1 : 0);
  EXPECT_EQ(row, Pixels(8, 0xCC));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyStamp,
    ::testing::Values(
        EmptyCase{.label = "widthZeroCopy", .height = 3, .width = 0, .type = FPS_COPY},
        EmptyCase{.label = "widthZeroByteRun", .height = 3, .width = 0, .type = FPS_BRUN},
        EmptyCase{.label = "heightZeroCopy", .height = 0, .width = 4, .type = FPS_COPY},
        EmptyCase{.label = "heightZeroTable", .height = 0, .width = 4, .type = FPS_XLAT256},
        EmptyCase{.label = "bothZero", .height = 0, .width = 0, .type = FPS_COPY}),
    [](const auto& param) { return std::string(param.param.label); });

// A stamp chunk is decoded the same way in either variant and in any frame.
struct WhereCase {
  const char* label;
  std::uint16_t magic;
  std::int32_t frame;  // the frame holding the stamp chunk
  friend std::ostream& operator<<(std::ostream& os, const WhereCase& c) { return os << c.label; }
};

class StampAnywhere : public ::testing::TestWithParam<WhereCase> {};

TEST_P(StampAnywhere, IsDecodedInItsFrame) {
  const WhereCase& c = GetParam();
  std::vector<Bytes> frames;
  for (std::int32_t f = 1; f <= 3; ++f)
    frames.push_back(f == c.frame ? frame({chunk(PSTAMP, copyStamp(1, 3, {4, 5, 6}))}) : frame({}));
  OpenReader r(flicFile(smallImage(3, c.magic), frames));
  ASSERT_EQ(r.opened, 1);
  for (std::int32_t f = 1; f < c.frame; ++f) {
    EXPECT_FALSE(r.selectStamp()) << "frame " << f;
    ASSERT_EQ(r.reader.advance(1), f + 1);
  }
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.rows(1, 3), (Pixels{4, 5, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StampAnywhere,
    ::testing::Values(WhereCase{.label = "fliFrameOne", .magic = FLI_MAGIC, .frame = 1},
                      WhereCase{.label = "fliFrameThree", .magic = FLI_MAGIC, .frame = 3},
                      WhereCase{.label = "flcFrameTwo", .magic = FLC_MAGIC, .frame = 2}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(PostageStamp, ChunkCutShortInItsLeadingBytesKeepsTheStamp) {
  // The data ends 8 bytes into the second stamp chunk, which claims 22.
  TestAllocator allocator;
  const Bytes cut = Bytes().u16(5).u16(5).u16(0).u16(0);
  OpenReader r(
      oneFrameFile(smallImage(), {chunk(PSTAMP, copyStamp(1, 2, {7, 8})), chunk(PSTAMP, cut, 22)}),
      allocator);
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(allocator.requests.size(), 4u);  // no buffer for the cut chunk
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 2u);
  EXPECT_EQ(r.attribute(ImageLength), 1u);
  EXPECT_EQ(r.rows(1, 2), (Pixels{7, 8}));
}

TEST(PostageStamp, StampThatCannotBeAllocatedKeepsTheLastAndTheWalkGoesOn) {
  TestAllocator allocator;
  const std::vector<Bytes> frames = {
      frame({chunk(PSTAMP, copyStamp(1, 2, {7, 8}))}),
      frame({chunk(PSTAMP, copyStamp(2, 3, sequence(6, 0))),
             chunk(COLOR_256, colorPayload({colorPacket(0, {1, 2, 3})}))})};
  OpenReader r(flicFile(smallImage(2), frames), allocator);
  ASSERT_EQ(r.opened, 1);
  allocator.failing = true;
  ASSERT_EQ(r.reader.advance(1), 2);
  EXPECT_EQ(allocator.requests.back(), 6u);
  allocator.failing = false;
  const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  EXPECT_EQ(Pixels(palette, palette + 3), (Pixels{1, 2, 3}));
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 2u);
  EXPECT_EQ(r.attribute(ImageLength), 1u);
  EXPECT_EQ(r.rows(1, 2), (Pixels{7, 8}));
}

TEST(PostageStamp, FirstStampThatCannotBeAllocatedLeavesNoStamp) {
  TestAllocator allocator;
  const std::vector<Bytes> frames = {frame({}), frame({chunk(PSTAMP, copyStamp(1, 2, {7, 8}))})};
  OpenReader r(flicFile(smallImage(2), frames), allocator);
  ASSERT_EQ(r.opened, 1);
  allocator.failing = true;
  ASSERT_EQ(r.reader.advance(1), 2);
  allocator.failing = false;
  EXPECT_FALSE(r.selectStamp());
  EXPECT_EQ(r.attribute(ImageWidth), 4u);
}

}  // namespace
