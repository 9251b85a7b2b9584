// Every allocation the reader makes, made to fail in turn: open gives back
// what it took and leaves the reader unopened (a later open may succeed), a
// stamp that cannot be allocated leaves the previous stamp, a six-cube that
// cannot be allocated makes that ColorMap request answer 0. Nothing leaks:
// the allocator counts what is outstanding, and LeakSanitizer watches too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode/ByteAllocator.h"
#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"
#include "support/FlicBuilder.h"
#include "support/MemoryStream.h"
#include "support/TestAllocator.h"

namespace {

// A 10 x 6 FLC file of two frames, each with a postage stamp: 3 x 4 by copy
// in frame 1, 5 x 2 by byte run in frame 2. Every buffer has its own size,
// so the allocation log says which buffer each allocation was.
std::vector<std::uint8_t> twoStampFile() {
  Bytes palette = Bytes().u16(1).u8(0).u8(2).rgb(10, 20, 30).rgb(40, 50, 60);
  Bytes rows;
  for (int y = 0; y < 6; ++y) rows.u8(0).s8(10).u8(1);  // every pixel 1
  Bytes stampA = Bytes().u16(4).u16(3).u16(0).u32(18).u16(FPS_COPY);
  for (std::uint32_t i = 0; i < 12; ++i) stampA.u8(100 + i);
  Bytes stampB = Bytes().u16(2).u16(5).u16(0).u32(0).u16(FPS_BRUN);
  stampB.u8(0).s8(5).u8(7).u8(0).s8(5).u8(9);                          // rows of 7s and 9s
  Bytes delta = Bytes().u16(1).u16(0x0001).u8(0).s8(1).bytes({4, 5});  // row 0: 4, 5
  return flicFile({.frames = 2, .width = 10, .height = 6},
                  {frame({chunk(COLOR_256, palette), chunk(BYTE_RUN, rows), chunk(PSTAMP, stampA)}),
                   frame({chunk(PSTAMP, stampB), chunk(DELTA_FLC, delta)})});
}

constexpr std::size_t kPalette = 768, kImage = 60, kWindow = 4096, kStampA = 12, kStampB = 10;

VornCell attribute(FlicImageReader& reader, std::uint32_t tag) {
  VornCell cell = 0;
  EXPECT_EQ(reader.getAttribute(tag, &cell), 1) << "tag " << tag;
  return cell;
}

std::vector<std::uint8_t> row(FlicImageReader& reader, std::int32_t y, std::size_t width) {
  std::vector<std::uint8_t> out(width, 0xEE);
  EXPECT_EQ(reader.readRow(y, out.data()), 1);
  return out;
}

bool selectStamp(FlicImageReader& reader) {
  const std::uint32_t zero = 0;
  return reader.requestAttribute(ImageWidth, &zero) == 1;
}

void selectImage(FlicImageReader& reader) {
  const std::uint32_t full = 10;
  EXPECT_EQ(reader.requestAttribute(ImageWidth, &full), 1);
}

// The host's session: open, the stamp and its colours, one frame on, the
// stamp again. Returns the allocation log.
struct Session {
  std::vector<std::uint8_t> file = twoStampFile();
  MemoryStream stream{file};
  TestAllocator allocator;
};

std::vector<std::size_t> cleanRunSizes() {
  Session s;
  {
    FlicImageReader reader(&s.stream, s.allocator);
    EXPECT_EQ(reader.open(0), 1);
    EXPECT_TRUE(selectStamp(reader));
    attribute(reader, ColorMap);
    EXPECT_EQ(reader.advance(1), 2);
  }
  EXPECT_EQ(s.allocator.live.size(), 0u);
  return s.allocator.requests;
}

TEST(AllocationFailure, CleanRunMakesTheExpectedAllocations) {
  // palette, image, window at open; stamp A in frame 1; the six-cube at the
  // first stamp ColorMap; stamp B in frame 2.
  EXPECT_EQ(cleanRunSizes(),
            (std::vector<std::size_t>{kPalette, kImage, kWindow, kStampA, kPalette, kStampB}));
}

class FailingNth : public testing::TestWithParam<std::size_t> {};

TEST_P(FailingNth, AnswersAsTheReaderMustAndLeaksNothing) {
  const std::size_t n = GetParam();
  const std::vector<std::size_t> clean = cleanRunSizes();
  ASSERT_LE(n, clean.size());
  Session s;
  s.allocator.failAt = n;
  {
    FlicImageReader reader(&s.stream, s.allocator);
    if (n <= 3) {
      // One of open's buffers: open answers 0 and gives back the others.
      EXPECT_EQ(reader.open(0), 0);
      EXPECT_EQ(s.allocator.live.size(), 0u);
      VornCell cell = 0x77;
      EXPECT_EQ(reader.getAttribute(ImageWidth, &cell), 0);
      EXPECT_EQ(cell, 0x77u);
      std::uint8_t guard = 0x55;
      EXPECT_EQ(reader.readRow(0, &guard), 0);
      EXPECT_EQ(guard, 0x55);
      s.stream.takeCalls();
      EXPECT_EQ(reader.advance(1), 0);
      EXPECT_TRUE(s.stream.calls.empty());
      // The allocator fails only once: a later open succeeds.
      EXPECT_EQ(reader.open(0), 1);
    } else {
      ASSERT_EQ(reader.open(0), 1);
    }
    EXPECT_EQ(row(reader, 5, 10), std::vector<std::uint8_t>(10, 1));

    const bool stampA = n != 4;
    EXPECT_EQ(selectStamp(reader), stampA);
    if (stampA) {
      EXPECT_EQ(attribute(reader, ImageWidth), 3u);
      VornCell cell = 0x77;
      if (clean[n - 1] == kPalette && n > 3) {
        // The six-cube: this request answers 0, a later one succeeds.
        EXPECT_EQ(reader.getAttribute(ColorMap, &cell), 0);
        EXPECT_EQ(cell, 0x77u);
      }
      const auto* cube = reinterpret_cast<const std::uint8_t*>(attribute(reader, ColorMap));
      ASSERT_NE(cube, nullptr);
      EXPECT_EQ(cube[3 * 215], 213);
      EXPECT_EQ(row(reader, 3, 3), (std::vector<std::uint8_t>{109, 110, 111}));
      selectImage(reader);
    }

    EXPECT_EQ(reader.advance(1), 2);
    EXPECT_EQ(row(reader, 0, 10), (std::vector<std::uint8_t>{4, 5, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_TRUE(selectStamp(reader));
    if (clean[n - 1] == kStampB) {
      // Stamp B could not be allocated: stamp A stays, size and pixels.
      EXPECT_EQ(attribute(reader, ImageWidth), 3u);
      EXPECT_EQ(attribute(reader, ImageLength), 4u);
      EXPECT_EQ(row(reader, 0, 3), (std::vector<std::uint8_t>{100, 101, 102}));
    } else {
      EXPECT_EQ(attribute(reader, ImageWidth), 5u);
      EXPECT_EQ(attribute(reader, ImageLength), 2u);
      EXPECT_EQ(row(reader, 1, 5), std::vector<std::uint8_t>(5, 9));
    }
  }
  EXPECT_EQ(s.allocator.live.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryAllocation, FailingNth, testing::Range<std::size_t>(1, 7),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return "Allocation" + std::to_string(param.param);
                         });

}  // namespace
