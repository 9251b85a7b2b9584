// The pixel aspect through every output that carries it, read back by
// others: the header's two words give a rectangle that looks square in
// pixels, so a header of 6:5 means pixels 5 wide to 6 tall (a 320 x 200
// picture shown at 4:3) and 5:6 the reverse. GIF's aspect byte, the pHYs of
// PNG (libpng) and APNG, the sample aspect of MP4 and WebM (ffprobe), the
// thumbnail's shape, and flic info in words and in JSON.
#include <gtest/gtest.h>

#include <cmath>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

struct AspectCase {
  const char* name;
  const char* corpus;  // a corpus file, or nullptr for the generated file
  std::uint32_t headerX, headerY;
  std::uint32_t pixelX, pixelY;      // one pixel's width:height
  std::uint32_t screenX, screenY;    // the whole picture's
  std::vector<std::string> options;  // keeps the videos short
};

void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

// 20 x 12, two frames, header 5:6: pixels 6 wide to 5 tall, the picture
// 120:60 = 2:1 on screen.
std::vector<std::uint8_t> fiveBySix() {
  Bytes colours;
  colours.u16(1).u8(0).u8(2).bytes({0, 0, 0, 250, 100, 20});
  return flicFile({.frames = 2, .width = 20, .height = 12, .aspectX = 5, .aspectY = 6},
                  {frame({chunk(COLOR_256, colours)}), frame({chunk(BLACK)})});
}

const AspectCase kCases[] = {
    {"Pillow2422", "pillow/2422.flc", 6, 5, 5, 6, 4, 3, {"--range", "1-2"}},
    {"SBullet", "animator-pro/S-BULLET.CEL", 6, 5, 5, 6, 0, 0, {}},
    {"GeneratedFiveBySix", nullptr, 5, 6, 6, 5, 2, 1, {}},
};

class Aspect : public ::testing::TestWithParam<AspectCase> {
 protected:
  void SetUp() override {
    const AspectCase& c = GetParam();
    if (c.corpus != nullptr && !corpusPresent()) GTEST_SKIP() << "corpus not found";
    if (c.corpus != nullptr) {
      file = corpusPath(c.corpus);
    } else {
      file = out / "five-by-six.flc";
      writeFile(file, fiveBySix());
    }
  }
  RunResult convert(const std::string& output) {
    std::vector<std::string> args{"convert", "-q"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(file);
    args.push_back(output);
    return runFlic(args);
  }

  TempFolder out;
  std::string file;
};

double ratio(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  return std::stod(text.substr(0, colon)) / std::stod(text.substr(colon + 1));
}

}  // namespace

TEST_P(Aspect, InfoSaysItInWordsAndJson) {
  const AspectCase& c = GetParam();
  const RunResult json = runFlic({"info", "--json", file});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json j = parseJson(json.out);
  EXPECT_EQ(j["aspect"], Json::array({c.headerX, c.headerY}));
  EXPECT_EQ(j["pixel_aspect"], Json::array({c.pixelX, c.pixelY}));
  // The picture on screen: width x pixel width to height x pixel height.
  const std::uint64_t wide = j["width"].get<std::uint64_t>() * c.pixelX;
  const std::uint64_t tall = j["height"].get<std::uint64_t>() * c.pixelY;
  const Json screen = j["display_aspect"];
  EXPECT_EQ(screen[0].get<std::uint64_t>() * tall, screen[1].get<std::uint64_t>() * wide);
  if (c.screenX != 0) {
    EXPECT_EQ(screen, Json::array({c.screenX, c.screenY}));
  }

  const RunResult text = runFlic({"info", file});
  const std::string words =
      "pixel aspect  " + std::to_string(c.headerX) + ":" + std::to_string(c.headerY) +
      " in the header: pixels " + std::to_string(c.pixelX) + ":" + std::to_string(c.pixelY) +
      ", the picture " + screen[0].dump() + ":" + screen[1].dump() + " on screen\n";
  EXPECT_NE(text.out.find(words), std::string::npos) << text.out;
}

TEST_P(Aspect, GifPngAndApngCarryThePixelShape) {
  const AspectCase& c = GetParam();
  ASSERT_EQ(convert(out / "a.gif").status, 0);
  ASSERT_EQ(convert(out / "a.apng").status, 0);
  ASSERT_EQ(runFlic({"convert", "-q", "--frame", "1", file, out / "a.png"}).status, 0);
  // GIF: (pixel width / height) x 64 - 15, rounded.
  const double byte = std::round(64.0 * c.pixelX / c.pixelY - 15);
  EXPECT_EQ(readFile(out / "a.gif").at(12), static_cast<std::uint8_t>(byte));
  // pHYs counts pixels per unit: fewer across for a wider pixel.
  const PngImage png = readPng(out / "a.png");
  ASSERT_TRUE(png.hasPhys);
  EXPECT_EQ(png.physX * c.pixelX, png.physY * c.pixelY) << png.physX << ":" << png.physY;
  const ApngChunks apng = readApngChunks(out / "a.apng");
  ASSERT_TRUE(apng.hasPhys);
  EXPECT_EQ(apng.physX * c.pixelX, apng.physY * c.pixelY) << apng.physX << ":" << apng.physY;
}

// The thumbnail is drawn in the picture's shape on screen.
TEST_P(Aspect, TheThumbnailHasTheScreenShape) {
  const RunResult r = runFlic({"thumbnail", "--size", "96", file, out / "t.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage thumbnail = readPng(out / "t.png");
  const Json screen = parseJson(runFlic({"info", "--json", file}).out)["display_aspect"];
  const double shape = screen[0].get<double>() / screen[1].get<double>();
  // Within the rounding of either side to whole pixels.
  EXPECT_NEAR(static_cast<double>(thumbnail.width) / thumbnail.height, shape,
              shape * (1.0 / thumbnail.width + 1.0 / thumbnail.height))
      << thumbnail.width << " x " << thumbnail.height;
}

TEST_P(Aspect, VideosCarryTheSampleAspect) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  const AspectCase& c = GetParam();
  const double expected = static_cast<double>(c.pixelX) / c.pixelY;
  for (const char* extension : {"mp4", "webm"}) {
    const std::string video = out / (std::string("a.") + extension);
    const RunResult r = convert(video);
    ASSERT_EQ(r.status, 0) << r.err;
    const ProbedVideo probed = probeVideo(video);
    // WebM keeps the aspect as a display width in whole pixels.
    EXPECT_NEAR(ratio(probed.sampleAspect), expected, 2.0 / probed.width)
        << extension << ": " << probed.sampleAspect;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Aspect, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Square pixels, given or not: no pHYs, no aspect byte, and info says so.
TEST_F(SampleTest, SquareOrUnknownPixelsCarryNoAspect) {
  for (const char* name : {"looped.flc", "anim.fli"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(runFlic({"convert", "-q", "-y", "--frame", "1", input(name), out / "a.png"}).status,
              0);
    EXPECT_FALSE(readPng(out / "a.png").hasPhys);
    ASSERT_EQ(runFlic({"convert", "-q", "-y", input(name), out / "a.gif"}).status, 0);
    EXPECT_EQ(readFile(out / "a.gif").at(12), 0);
    const Json j = parseJson(runFlic({"info", "--json", input(name)}).out);
    EXPECT_EQ(j["pixel_aspect"], Json::array({1, 1}));
  }
  EXPECT_NE(
      runFlic({"info", input("anim.fli")})
          .out.find("pixel aspect  0:0 (not given): square pixels, the picture 2:1 on screen"),
      std::string::npos);
}
