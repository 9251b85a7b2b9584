// The reader's answers to the host: the attribute tags in either picture,
// the six-cube palette, the choice between image and stamp, row copies, and
// calls made before a successful open.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// Put into a cell before a call that should answer 0; finding it unchanged afterwards shows that
// the call wrote no answer.
constexpr VornCell kUntouched = 0x5A5A5A5A;

// A 6 x 5 animation of 3 frames whose frame 1 sets the palette and the
// image and, when asked, carries a 4 x 2 stamp. Frame 2 changes palette
// entry 0. FLC speed 100 and FLI speed 7 both give 100 ms.
constexpr std::uint32_t kWidth = 6;
constexpr std::uint32_t kHeight = 5;
constexpr std::uint32_t kStampWidth = 4;
constexpr std::uint32_t kStampHeight = 2;
// Image and stamp start from different seeds, so a row taken from the wrong picture does not
// match.
const Pixels kImage = sequence(kWidth * kHeight, 100);
const Pixels kStamp = sequence(kStampWidth * kStampHeight, 200);
const Pixels kPalette = sequence(768, 11);

// Builds the file in memory. The image chunk takes the first width x kHeight bytes of kImage, so
// width must not exceed kWidth or the copy would run past the end of kImage. A width of 0 gives an
// image chunk with an empty payload, which the zero-width cases rely on.
std::vector<std::uint8_t> animation(std::uint16_t magic = FLC_MAGIC, bool withStamp = true,
                                    std::uint16_t width = kWidth) {
  std::vector<Bytes> first = {
      chunk(COLOR_256, colorPayload({colorPacket(0, kPalette)})),
      chunk(FLI_COPY, Pixels(kImage.begin(), kImage.begin() + width * kHeight))};
  // The stamp belongs to frame 1, so it can be selected straight after opening. Note that
  // stampHead is given the height before the width.
  if (withStamp)
    first.push_back(chunk(PSTAMP, stampHead(kStampHeight, kStampWidth, FPS_COPY).append(kStamp)));
  // The packet in frame 2 skips nothing and holds one colour, so bytes 0 to 2 of the palette
  // become 1, 2, 3 and the other 765 stay. Frame 3 has no chunks and changes nothing.
  const std::vector<Bytes> frames = {
      frame(first), frame({chunk(COLOR_256, colorPayload({colorPacket(0, {1, 2, 3})}))}),
      frame({})};
  // FLC files count the delay in milliseconds and FLI files in 1/70 s: 7 x 1000 / 70 = 100. This
  // lets one FrameDelay answer serve for both variants. The aspect values differ from each other
  // so that a swap would show.
  return flicFile({.magic = magic,
                   .frames = 3,
                   .width = width,
                   .height = kHeight,
                   .speed = magic == FLC_MAGIC ? 100u : 7u,
                   .aspectX = 3,
                   .aspectY = 4},
                  frames);
}

// Asks for a width through the one tag the tests expect to be granted. The reader gets the address
// of this function's own copy, which lives until the call returns.
std::int32_t request(OpenReader& r, std::uint32_t value) {
  return r.reader.requestAttribute(ImageWidth, &value);
}

// Tells which picture is selected from the sizes the reader reports, without changing the
// selection. It holds for files from animation() with a stamp of 4 x 2; an image 6 x 5 matches
// neither number.
bool stampSelected(OpenReader& r) {
  // The stamp and the image differ in both width and height here.
  const VornCell width = r.attribute(ImageWidth);
  // Both numbers have to match, so a reader that switched the width but not the height counts as
  // still on the image.
  return width == kStampWidth && r.attribute(ImageLength) == kStampHeight;
}

// Tags with a number for an answer: only the size follows the picture.
struct TagCase {
  // Printed as the case's value when a test fails, and used as a number in the test name.
  std::uint32_t tag;
  VornCell image;
  VornCell stamp;
  friend std::ostream& operator<<(std::ostream& os, const TagCase& c) { return os << c.tag; }
};

// Pairs each of the two magics with each of the nine tags, 18 tests in all.
class AttributeTable : public ::testing::TestWithParam<std::tuple<std::uint16_t, TagCase>> {};

// The image is asked first because a newly opened reader has it selected. After the switch the
// same tag is asked again, so a tag answered for one picture but refused for the other fails on
// r.answer, even if the number happens to be right.
TEST_P(AttributeTable, AnswersInBothPictures) {
  const auto [magic, c] = GetParam();
  OpenReader r(animation(magic));
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(r.attribute(c.tag), c.image);
  EXPECT_EQ(r.answer, 1);
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(c.tag), c.stamp);
  EXPECT_EQ(r.answer, 1);
}

// gtest needs a distinct name for each test, so the name joins the variant and the tag number:
// ImageWidth, tag 256, in an FLC file gives flcTag256. The frame count, delay and aspect expected
// here are those animation() puts in the header.
INSTANTIATE_TEST_SUITE_P(
    Tags, AttributeTable,
    ::testing::Combine(::testing::Values(FLC_MAGIC, FLI_MAGIC),
                       ::testing::Values(TagCase{ImageWidth, kWidth, kStampWidth},
                                         TagCase{ImageLength, kHeight, kStampHeight},
                                         TagCase{BitsPerSample, 8, 8},
                                         TagCase{PhotometricInterpretation, 3, 3},
                                         TagCase{AnimationFlag, 1, 1},
                                         TagCase{FrameDelay, 100, 100}, TagCase{FrameCount, 3, 3},
                                         TagCase{AspectX, 3, 3}, TagCase{AspectY, 4, 4})),
    [](const auto& param) {
      return std::string(std::get<0>(param.param) == FLC_MAGIC ? "flc" : "fli") + "Tag" +
             std::to_string(std::get<1>(param.param).tag);
    });

// The answer to this tag is text: the cell holds the address of a C string cast to an integer,
// which has to be cast back before it can be compared.
TEST(Attributes, CompressionNamesTheVariantInEitherPicture) {
  for (const auto& [magic, name] :
       {std::pair{FLC_MAGIC, "FLC PACKBITS"}, std::pair{FLI_MAGIC, "FLI PACKBITS"}}) {
    OpenReader r(animation(magic));
    const VornCell image = r.attribute(Compression);
    ASSERT_EQ(r.answer, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(image), name);
    ASSERT_TRUE(r.selectStamp());
    // Compares the cells and not the strings, so the stamp has to answer with the very same
    // address as the image.
    EXPECT_EQ(r.attribute(Compression), image);
  }
}

class UnsupportedTag : public ::testing::TestWithParam<std::uint32_t> {};

// Calls getAttribute directly because the cell must hold a known pattern beforehand. The image is
// tried in the first pass; the second switches to the stamp, which stays selected until the reader
// goes away.
TEST_P(UnsupportedTag, AnswersZeroAndLeavesTheCell) {
  OpenReader r(animation());
  for (const bool stamp : {false, true}) {
    if (stamp) {
      ASSERT_TRUE(r.selectStamp());
    }
    VornCell cell = kUntouched;
    EXPECT_EQ(r.reader.getAttribute(GetParam(), &cell), 0);
    EXPECT_EQ(cell, kUntouched);
  }
}

// Several values lie right beside supported tags: 255 is one below ImageWidth, 261 and 263
// surround PhotometricInterpretation (262), and 319 and 321 surround ColorMap (320). 0x10100 has
// 0x0100 = 256 in its low 16 bits, so a lookup that cut the tag to 16 bits would wrongly answer it
// as ImageWidth.
INSTANTIATE_TEST_SUITE_P(Tags, UnsupportedTag,
                         ::testing::Values(0u, 1u, 255u, 260u, 261u, 263u, 273u, 319u, 321u, 16649u,
                                           16651u, 16888u, 16893u, 0x10100u, 0xFFFFFFFFu));

// The cell holds the address of the reader's own palette, not of a copy. A host that keeps the
// pointer therefore sees the colours change as frames advance, and asking for the palette must
// cost no allocation.
TEST(ColorMap, WithTheImageIsTheLiveFramePaletteAndBuildsNoCube) {
  TestAllocator allocator;
  OpenReader r(animation(), allocator);
  ASSERT_EQ(r.opened, 1);
  // Counted after opening, so what the open itself allocated does not matter; later checks look
  // for growth from here.
  const std::size_t allocations = allocator.requests.size();
  const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  ASSERT_EQ(r.answer, 1);
  EXPECT_EQ(Pixels(palette, palette + 768), kPalette);
  EXPECT_EQ(allocator.requests.size(), allocations);
  // Later frames change the same buffer in place.
  ASSERT_EQ(r.reader.advance(1), 2);
  // The address is unchanged although the contents are not. Reading through the pointer from
  // before the advance then shows the new entry 0.
  EXPECT_EQ(r.attribute(ColorMap), reinterpret_cast<VornCell>(palette));
  EXPECT_EQ(Pixels(palette, palette + 3), (Pixels{1, 2, 3}));
  EXPECT_EQ(allocator.requests.size(), allocations);
}

// The stamp has a fixed palette of 6 x 6 x 6 colours. Entry 36r + 6g + b holds three components
// with the levels 0, 42, 85, 128, 170 and 213, which are n x 256 / 6 rounded down for n from 0 to
// 5. The table is allocated on demand, then kept for the life of the reader.
TEST(ColorMap, WithTheStampIsTheSixCubeBuiltOnce) {
  TestAllocator allocator;
  OpenReader r(animation(), allocator);
  const VornCell palette = r.attribute(ColorMap);
  // Taken after the image palette was asked for, so the one allocation expected below belongs to
  // the stamp side alone.
  const std::size_t allocations = allocator.requests.size();
  ASSERT_TRUE(r.selectStamp());
  const VornCell cubeCell = r.attribute(ColorMap);
  ASSERT_EQ(r.answer, 1);
  // The cube needs its own buffer: writing it over the live palette would spoil the image's
  // colours.
  ASSERT_NE(cubeCell, palette);
  ASSERT_EQ(allocator.requests.size(), allocations + 1);
  // A full table of 256 x 3 bytes is requested although the cube fills just 216 entries.
  EXPECT_EQ(allocator.requests.back(), 768u);
  const auto* cube = reinterpret_cast<const std::uint8_t*>(cubeCell);
  // Copies the three bytes of entry i, so entry(43) reads bytes 129 to 131. Since 43 = 36 + 6 + 1,
  // each component is at level 1, that is 42.
  auto entry = [&](std::size_t i) { return Pixels(cube + 3 * i, cube + 3 * i + 3); };
  EXPECT_EQ(entry(0), (Pixels{0, 0, 0}));
  EXPECT_EQ(entry(1), (Pixels{0, 0, 42}));
  EXPECT_EQ(entry(6), (Pixels{0, 42, 0}));
  EXPECT_EQ(entry(36), (Pixels{42, 0, 0}));
  EXPECT_EQ(entry(43), (Pixels{42, 42, 42}));
  EXPECT_EQ(entry(100), (Pixels{85, 170, 170}));  // 36 x 2 + 6 x 4 + 4
  EXPECT_EQ(entry(125), (Pixels{128, 85, 213}));  // 36 x 3 + 6 x 2 + 5
  EXPECT_EQ(entry(215), (Pixels{213, 213, 213}));
  // 216 x 3 = 648 is the first byte past the cube, which leaves 120 bytes that must be zero and
  // not whatever the allocator handed out.
  EXPECT_EQ(Pixels(cube + 648, cube + 768), Pixels(120, 0));  // entries 216 to 255
  // Asked again, across frames and back from the image: the same buffer.
  ASSERT_EQ(r.reader.advance(1), 2);
  // Frame 2 changes the live palette, but the stamp's answer keeps its address.
  EXPECT_EQ(r.attribute(ColorMap), cubeCell);
  // A request for the full image width switches back to the image, whose live palette is then the
  // answer again. Selecting the stamp once more must find the cube already built.
  EXPECT_EQ(request(r, kWidth), 1);
  EXPECT_EQ(r.attribute(ColorMap), palette);
  ASSERT_TRUE(r.selectStamp());
  EXPECT_EQ(r.attribute(ColorMap), cubeCell);
  // Still one more than before the stamp was selected, after three requests for the cube.
  EXPECT_EQ(allocator.requests.size(), allocations + 1);
}

// A failed allocation is an ordinary refusal: the cell stays as it was, the other tags keep
// working, and the failure is not remembered, so the next request tries again.
TEST(ColorMap, CubeThatCannotBeAllocatedAnswersZeroUntilItCan) {
  TestAllocator allocator;
  OpenReader r(animation(), allocator);
  ASSERT_TRUE(r.selectStamp());
  // Switched on only after the file is open and the stamp selected, so the allocation that fails
  // is the one for the cube.
  allocator.failing = true;
  VornCell cell = kUntouched;
  EXPECT_EQ(r.reader.getAttribute(ColorMap, &cell), 0);
  EXPECT_EQ(cell, kUntouched);
  EXPECT_EQ(r.attribute(ImageWidth), kStampWidth);  // the rest still answers
  EXPECT_EQ(r.answer, 1);
  allocator.failing = false;
  const auto* cube = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
  ASSERT_EQ(r.answer, 1);
  // Entry 1, bytes 3 to 5, is enough to show that the cube was filled in on the second attempt and
  // not just allocated.
  EXPECT_EQ(Pixels(cube + 3, cube + 6), (Pixels{0, 0, 42}));
}

// requestAttribute(256, v) on an image 6 wide.
struct RequestCase {
  // Names the case in both the test name and the printed value.
  const char* label;
  bool hasStamp;
  bool fromStamp;
  // The width asked for. 0 asks for the stamp; a value of at least the image's width asks for the
  // image; anything between is refused.
  std::uint32_t value;
  std::int32_t answer;
  // Which picture is selected after the call. On a refusal this equals fromStamp, as a refused
  // request must not move the selection.
  bool stampAfter;
  friend std::ostream& operator<<(std::ostream& os, const RequestCase& c) { return os << c.label; }
};

class RequestWidth : public ::testing::TestWithParam<RequestCase> {};

// Checks the answer and the selection separately, since a request could be refused and still
// switch, or be granted and switch nothing.
TEST_P(RequestWidth, GrantsAndSwitchesByTheTable) {
  const RequestCase& c = GetParam();
  OpenReader r(animation(FLC_MAGIC, c.hasStamp));
  if (c.fromStamp) {
    ASSERT_TRUE(r.selectStamp());
  }
  EXPECT_EQ(request(r, c.value), c.answer);
  EXPECT_EQ(stampSelected(r), c.stampAfter);
}

// The limit is the image's width of 6, whichever picture is selected: 5 is refused and 6 granted.
// That is why 4, the stamp's own width, is refused even while the stamp is showing. 0xFFFFFFFF
// must be granted, so the comparison has to be unsigned; as a signed 32-bit number it would be -1
// and fall below the width.
INSTANTIATE_TEST_SUITE_P(Cases, RequestWidth,
                         ::testing::Values(RequestCase{.label = "zeroWithStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = false,
                                                       .value = 0,
                                                       .answer = 1,
                                                       .stampAfter = true},
                                           RequestCase{.label = "zeroWithoutStamp",
                                                       .hasStamp = false,
                                                       .fromStamp = false,
                                                       .value = 0,
                                                       .answer = 0,
                                                       .stampAfter = false},
                                           RequestCase{.label = "zeroWhileOnTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = 0,
                                                       .answer = 1,
                                                       .stampAfter = true},
                                           RequestCase{.label = "oneFromTheImage",
                                                       .hasStamp = true,
                                                       .fromStamp = false,
                                                       .value = 1,
                                                       .answer = 0,
                                                       .stampAfter = false},
                                           RequestCase{.label = "oneFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = 1,
                                                       .answer = 0,
                                                       .stampAfter = true},
                                           RequestCase{.label = "widthLessOneFromTheImage",
                                                       .hasStamp = true,
                                                       .fromStamp = false,
                                                       .value = kWidth - 1,
                                                       .answer = 0,
                                                       .stampAfter = false},
                                           RequestCase{.label = "widthLessOneFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = kWidth - 1,
                                                       .answer = 0,
                                                       .stampAfter = true},
                                           RequestCase{.label = "stampWidthFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = kStampWidth,
                                                       .answer = 0,
                                                       .stampAfter = true},
                                           RequestCase{.label = "widthFromTheImage",
                                                       .hasStamp = true,
                                                       .fromStamp = false,
                                                       .value = kWidth,
                                                       .answer = 1,
                                                       .stampAfter = false},
                                           RequestCase{.label = "widthFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = kWidth,
                                                       .answer = 1,
                                                       .stampAfter = false},
                                           RequestCase{.label = "widthWithoutStamp",
                                                       .hasStamp = false,
                                                       .fromStamp = false,
                                                       .value = kWidth,
                                                       .answer = 1,
                                                       .stampAfter = false},
                                           RequestCase{.label = "wellPastTheWidthFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = kWidth + 1000,
                                                       .answer = 1,
                                                       .stampAfter = false},
                                           RequestCase{.label = "wellPastTheWidthFromTheImage",
                                                       .hasStamp = true,
                                                       .fromStamp = false,
                                                       .value = kWidth + 1000,
                                                       .answer = 1,
                                                       .stampAfter = false},
                                           RequestCase{.label = "largestValueFromTheStamp",
                                                       .hasStamp = true,
                                                       .fromStamp = true,
                                                       .value = 0xFFFFFFFF,
                                                       .answer = 1,
                                                       .stampAfter = false}),
                         [](const auto& param) { return std::string(param.param.label); });

// An image of width 0: every request with tag 256 is granted.
struct ZeroWidthCase {
  // There is no answer field, as in RequestCase, because the test expects 1 in each case; the
  // cases differ in where the selection ends up.
  const char* label;
  bool hasStamp;
  bool fromStamp;
  std::uint32_t value;
  bool stampAfter;
  friend std::ostream& operator<<(std::ostream& os, const ZeroWidthCase& c) {
    return os << c.label;
  }
};

class RequestOnZeroWidth : public ::testing::TestWithParam<ZeroWidthCase> {};

// With width 0 a value of 0 meets both rules, the request for the stamp and the request for at
// least the image's width. These cases fix which rule wins in each situation.
TEST_P(RequestOnZeroWidth, GrantsEveryRequest) {
  const ZeroWidthCase& c = GetParam();
  OpenReader r(animation(FLC_MAGIC, c.hasStamp, 0));
  // An image without pixels must still open; otherwise the refusals of an unopened reader would be
  // mistaken for answers about the width.
  ASSERT_EQ(r.opened, 1);
  if (c.fromStamp) {
    ASSERT_TRUE(r.selectStamp());
  }
  EXPECT_EQ(request(r, c.value), 1);
  // The reported width is enough to tell the pictures apart: 4 for the stamp, 0 for the image.
  EXPECT_EQ(r.attribute(ImageWidth), c.stampAfter ? kStampWidth : 0u);
}

// From the image, 0 selects the stamp if there is one; without a stamp it is still granted,
// because 0 >= 0 fits the image. From the stamp, 0 goes back to the image for the same reason,
// unlike on an image 6 wide, where 0 keeps the stamp. The value 1 is past the width, so it selects
// the image from either side.
INSTANTIATE_TEST_SUITE_P(Cases, RequestOnZeroWidth,
                         ::testing::Values(ZeroWidthCase{.label = "zeroSelectsTheStamp",
                                                         .hasStamp = true,
                                                         .fromStamp = false,
                                                         .value = 0,
                                                         .stampAfter = true},
                                           ZeroWidthCase{.label = "zeroWithoutStampKeepsTheImage",
                                                         .hasStamp = false,
                                                         .fromStamp = false,
                                                         .value = 0,
                                                         .stampAfter = false},
                                           ZeroWidthCase{.label = "oneKeepsTheImage",
                                                         .hasStamp = true,
                                                         .fromStamp = false,
                                                         .value = 1,
                                                         .stampAfter = false},
                                           ZeroWidthCase{.label = "zeroFromTheStampSelectsTheImage",
                                                         .hasStamp = true,
                                                         .fromStamp = true,
                                                         .value = 0,
                                                         .stampAfter = false},
                                           ZeroWidthCase{.label = "oneFromTheStampSelectsTheImage",
                                                         .hasStamp = true,
                                                         .fromStamp = true,
                                                         .value = 1,
                                                         .stampAfter = false}),
                         [](const auto& param) { return std::string(param.param.label); });

// Passing a null pointer makes the order of checks visible: a reader that fetched the value before
// looking at the tag would crash here. ImageLength and ColorMap can be read but not requested.
TEST(RequestAttribute, OtherTagsAreRefusedWithoutReadingTheValue) {
  OpenReader r(animation());
  for (const bool stamp : {false, true}) {
    if (stamp) {
      ASSERT_TRUE(r.selectStamp());
    }
    for (const std::uint32_t tag :
         std::initializer_list<std::uint32_t>{0, 255, ImageLength, ColorMap}) {
      EXPECT_EQ(r.reader.requestAttribute(tag, nullptr), 0) << tag;
      // Checked after each tag, so the one that moved the selection can be told from the trace of
      // the loop.
      EXPECT_EQ(stampSelected(r), stamp);
    }
  }
}

// Compares the whole output buffer and not just the row, so a copy that is too long fails as
// surely as one with wrong pixels.
TEST(ReadRow, CopiesExactlyOneRowOfTheSelectedPicture) {
  OpenReader r(animation());
  for (const bool stamp : {false, true}) {
    if (stamp) {
      ASSERT_TRUE(r.selectStamp());
    }
    const std::uint32_t width = stamp ? kStampWidth : kWidth;
    const std::uint32_t rows = stamp ? kStampHeight : kHeight;
    const Pixels& picture = stamp ? kStamp : kImage;
    for (std::uint32_t row = 0; row < rows; ++row) {
      // 22 bytes of 0xCC. An image row fills 6 and leaves 16 to check; a stamp row fills 4 and
      // leaves 18, which also catches a stamp row copied at the image's width.
      Pixels out(kWidth + 16, 0xCC);
      EXPECT_EQ(r.reader.readRow(static_cast<std::int32_t>(row), out.data()), 1);
      // Rows lie one after another without padding: row 1 of the stamp is bytes 4 to 7 of kStamp.
      // The slice is then padded with 0xCC to the size of the output buffer.
      Pixels expected(picture.begin() + row * width, picture.begin() + (row + 1) * width);
      expected.resize(kWidth + 16, 0xCC);
      EXPECT_EQ(out, expected) << (stamp ? "stamp" : "image") << " row " << row;
    }
  }
}

TEST(ReadRow, RowOutsideThePictureAnswersZeroAndWritesNothing) {
  OpenReader r(animation());
  for (const bool stamp : {false, true}) {
    if (stamp) {
      ASSERT_TRUE(r.selectStamp());
    }
    // The limit follows the selected picture. Row 2 exists in the image but is the first one
    // outside the stamp.
    const std::int32_t rows = static_cast<std::int32_t>(stamp ? kStampHeight : kHeight);
    // Both sides are tried next to the edge and at the extremes of the type, where a row
    // multiplied by the width before the check would overflow.
    for (const std::int32_t row : {-1, INT_MIN, rows, rows + 1000, INT_MAX}) {
      Pixels out(kWidth, 0xCC);
      EXPECT_EQ(r.reader.readRow(row, out.data()), 0) << row;
      EXPECT_EQ(out, Pixels(kWidth, 0xCC));
    }
  }
}

// Runs the same calls on a reader that was never opened and on one whose open failed, since both
// must behave alike.
TEST(Answers, BeforeASuccessfulOpenAreZeroAndTouchNothing) {
  for (const bool tried : {false, true}) {
    SCOPED_TRACE(tried ? "after a failed open" : "never opened");
    std::vector<std::uint8_t> file = animation();
    // The magic follows the four-byte file size, low byte first, so byte 4 is its low byte: 0xAF12
    // becomes 0xAF13.
    if (tried) file[4] = 0x13;  // neither magic
    MemoryStream stream(file);
    // Built directly on a stream, so that the test decides whether open is called at all.
    FlicImageReader reader(&stream);
    if (tried) {
      ASSERT_EQ(reader.open(0), 0);
    }
    // Taken after the failed open, which may use the stream itself; from here on the count must
    // stand still.
    const Calls before = stream.calls;
    for (const std::uint32_t tag : {ImageWidth, ColorMap, AnimationFlag, Compression}) {
      VornCell cell = kUntouched;
      EXPECT_EQ(reader.getAttribute(tag, &cell), 0);
      EXPECT_EQ(cell, kUntouched);
    }
    // On an open file 0 would ask for the stamp and 1000 for the image, so refusing both shows
    // that neither path works before an open.
    const std::uint32_t zero = 0;
    const std::uint32_t wide = 1000;
    EXPECT_EQ(reader.requestAttribute(ImageWidth, &zero), 0);
    EXPECT_EQ(reader.requestAttribute(ImageWidth, &wide), 0);
    Pixels out(16, 0xCC);
    EXPECT_EQ(reader.readRow(0, out.data()), 0);
    EXPECT_EQ(out, Pixels(16, 0xCC));
    EXPECT_EQ(reader.advance(1), 0);
    // None of the refused calls, advance included, may have gone to the stream.
    EXPECT_EQ(stream.calls, before);
  }
}

}  // namespace
