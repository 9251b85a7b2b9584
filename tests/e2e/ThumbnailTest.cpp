// flic thumbnail: the postage stamp when it is at least the size asked for,
// else frame 1; never larger than the picture, in the shape it shows on
// screen (the pixel aspect applied); nothing written for a bad file.
#include <gtest/gtest.h>

#include "E2eFixtures.h"

namespace {

struct ThumbnailCase {
  const char* name;
  const char* file;
  const char* size;
  std::uint32_t width, height;
  bool stamp;  // the stamp, else frame 1 (compared where unscaled)
};

void PrintTo(const ThumbnailCase& c, std::ostream* os) { *os << c.name; }

const ThumbnailCase kCases[] = {
    // stamp.flc: a 16 x 8 image with an 8 x 5 stamp, square pixels.
    {"StampLargeEnough", "stamp.flc", "8", 8, 5, true},
    {"StampTooSmallFrame1Instead", "stamp.flc", "128", 16, 8, false},
    {"StampShrunk", "stamp.flc", "4", 4, 3, true},  // 4 x 2.5
    // anim.flc: 24 x 12, header 6:5, pixels 5 wide to 6 tall: 24 x 14.4.
    {"TallPixelsStretchTheRows", "anim.flc", "128", 24, 14, false},
    {"TallPixelsShrunk", "anim.flc", "12", 12, 7, false},
};

class Thumbnail : public SampleTest, public ::testing::WithParamInterface<ThumbnailCase> {};

}  // namespace

TEST_P(Thumbnail, FitsTheSizeInTheScreenShape) {
  const ThumbnailCase& c = GetParam();
  const std::string png = out / "thumbnail.png";
  const RunResult r = runFlic({"thumbnail", "--size", c.size, input(c.file), png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const PngImage image = readPng(png);
  EXPECT_EQ(image.colourType, 2);  // RGB
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  const Sample& s = sampleNamed(c.file);
  const std::uint32_t shownWidth = c.stamp ? s.stampWidth : s.width;
  const std::uint32_t shownHeight = c.stamp ? s.stampHeight : s.height;
  if (image.width == shownWidth && image.height == shownHeight) {
    // Unscaled: exactly the picture, as flic convert writes it.
    std::vector<std::string> args{"convert", "-q", "--frames", "1", "-f", "rgb"};
    if (c.stamp) args.push_back("--stamp");
    args.insert(args.end(), {input(c.file), out / "frame.rgb"});
    const RunResult frame = runFlic(args);
    ASSERT_EQ(frame.status, 0) << frame.err;
    EXPECT_TRUE(image.rgb == readFile(out / "frame.rgb"));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, Thumbnail, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ThumbnailOfCorpus, APicture320By200Shows4By3) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found";
  TempFolder out;
  const RunResult r = runFlic({"thumbnail", corpusPath("pillow/2422.flc"), out / "t.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage image = readPng(out / "t.png");
  EXPECT_EQ(image.width, 128u);
  EXPECT_EQ(image.height, 96u);
}

TEST_F(SampleTest, ThumbnailRefusesABadSizeOrFileAndWritesNothing) {
  const std::string png = out / "t.png";
  const RunResult zero = runFlic({"thumbnail", "--size", "0", input("anim.flc"), png});
  EXPECT_EQ(zero.status, 2);
  EXPECT_NE(zero.err.find("--size"), std::string::npos) << zero.err;
  const RunResult notFlic = runFlic({"thumbnail", input("not-flic.txt"), png});
  EXPECT_EQ(notFlic.status, 1);
  EXPECT_NE(notFlic.err.find("not a FLIC file"), std::string::npos) << notFlic.err;
  EXPECT_FALSE(fileExists(png));
}
