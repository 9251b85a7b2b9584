// The pixel's shape from the header's aspect words: their reciprocal,
// reduced; square when they are equal, 0 or beyond 4:1. And the picture's
// shape on screen from it.
#include <gtest/gtest.h>

#include "hostlib/PixelAspect.h"

namespace {

struct AspectCase {
  const char* name;
  std::uint32_t headerX, headerY;
  std::uint32_t pixelX, pixelY;  // 0:0 for square
};

void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

const AspectCase kCases[] = {
    {"SixByFiveMakesTallPixels", 6, 5, 5, 6},
    {"FiveBySixMakesWidePixels", 5, 6, 6, 5},
    {"Reduced", 12, 10, 5, 6},
    {"FourToOneStillTaken", 4, 1, 1, 4},
    {"Square", 1, 1, 0, 0},
    {"EqualWordsAreSquare", 7, 7, 0, 0},
    {"XNotGiven", 0, 5, 0, 0},
    {"YNotGiven", 6, 0, 0, 0},
    {"BeyondFourToOneTakenAsSquare", 9, 2, 0, 0},
    {"WildWordsTakenAsSquare", 65535, 1, 0, 0},
};

class PixelAspectOf : public ::testing::TestWithParam<AspectCase> {};

}  // namespace

TEST_P(PixelAspectOf, IsTheReciprocalOfTheHeaderWords) {
  const AspectCase& c = GetParam();
  const std::optional<PixelAspect> pixel = pixelAspectOf(c.headerX, c.headerY);
  ASSERT_EQ(pixel.has_value(), c.pixelX != 0);
  if (pixel) {
    EXPECT_EQ(pixel->x, c.pixelX);
    EXPECT_EQ(pixel->y, c.pixelY);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelAspectOf, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DisplayAspectOf, GivesTheScreenShapesTheHeaderWordsMeanToGive) {
  const struct {
    std::uint32_t width, height, headerX, headerY;
    std::uint64_t x, y;
  } cases[] = {
      {320, 200, 6, 5, 4, 3},  // made for a 4:3 screen
      {640, 400, 6, 5, 4, 3},     {640, 480, 1, 1, 4, 3}, {20, 12, 5, 6, 2, 1},
      {65535, 65535, 1, 4, 4, 1},  // terms beyond 32 bits before reducing
      {65535, 3, 1, 4, 87380, 1}, {0, 0, 6, 5, 0, 0},
  };
  for (const auto& c : cases) {
    const DisplayAspect shown =
        displayAspectOf(c.width, c.height, pixelAspectOf(c.headerX, c.headerY));
    EXPECT_EQ(shown.x, c.x) << c.width << " x " << c.height;
    EXPECT_EQ(shown.y, c.y) << c.width << " x " << c.height;
  }
}
