// flic convert on generated files, whose frames are known: raw RGB, PNG
// (one frame and a numbered series), GIF (merged delays, rectangles, local
// colour tables), playing round the loop, and the postage stamp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "E2eFixtures.h"

namespace {

const char* const kPlayable[] = {"looped.flc", "unlooped.flc", "still.flc", "still-ring.flc",
                                 "anim.flc",   "anim.fli",     "stamp.flc"};

class ConvertSample : public SampleTest, public ::testing::WithParamInterface<const char*> {
 protected:
  const Sample& sample() const { return sampleNamed(GetParam()); }
  std::size_t frameBytes() const { return std::size_t{sample().width} * sample().height * 3; }
};

std::string sampleName(const ::testing::TestParamInfo<const char*>& p) { return testName(p.param); }

}  // namespace

TEST_P(ConvertSample, RgbHoldsEveryFrame) {
  const RunResult r = runFlic({"convert", "--quiet", input(sample().name), out / "all.rgb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // --quiet
  const auto frames = splitFrames(readFile(out / "all.rgb"), frameBytes());
  EXPECT_EQ(readFile(out / "all.rgb").size(), frameBytes() * sample().frameCount());
  ASSERT_EQ(frames.size(), sample().frameCount());
  for (std::uint32_t k = 1; k <= sample().frameCount(); ++k)
    EXPECT_TRUE(frames[k - 1] == sample().rgb(k)) << "frame " << k;
  EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{"all.rgb"});  // no temporary left
}

TEST_P(ConvertSample, RgbToStandardOutputIsTheSame) {
  const RunResult file = runFlic({"convert", "-q", input(sample().name), out / "all.rgb"});
  const RunResult piped = runFlic({"convert", "-q", input(sample().name), "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::vector<std::uint8_t> bytes = readFile(out / "all.rgb");
  EXPECT_TRUE(piped.out == std::string(bytes.begin(), bytes.end()));
}

// 2N + 1 frames: round the loop twice and on to frame 1 again, whether the
// file turns back through a ring frame or from its last frame.
TEST_P(ConvertSample, FramesTwiceRoundTheLoopAndOne) {
  const std::uint32_t n = sample().frameCount();
  const std::string count = std::to_string(2 * n + 1);
  const RunResult r =
      runFlic({"convert", "-q", "--frames", count, input(sample().name), out / "loop.rgb"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = splitFrames(readFile(out / "loop.rgb"), frameBytes());
  ASSERT_EQ(frames.size(), 2 * n + 1);
  for (std::uint32_t i = 1; i <= 2 * n + 1; ++i)
    EXPECT_TRUE(frames[i - 1] == sample().rgb(loopFrame(i, n))) << "output frame " << i;
}

TEST_P(ConvertSample, PngOfEachFrameHasTheFramePalette) {
  for (std::uint32_t k = 1; k <= sample().frameCount(); ++k) {
    const std::string png = out / ("frame" + std::to_string(k) + ".png");
    const RunResult r =
        runFlic({"convert", "-q", "--frame", std::to_string(k), input(sample().name), png});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngImage image = readPng(png);
    EXPECT_EQ(image.colourType, 3);  // palette
    EXPECT_EQ(image.width, sample().width);
    EXPECT_EQ(image.height, sample().height);
    EXPECT_TRUE(image.pixels == sample().frames[k - 1].indices) << "frame " << k;
    EXPECT_TRUE(image.palette == std::vector<std::uint8_t>(sample().frames[k - 1].palette.begin(),
                                                           sample().frames[k - 1].palette.end()))
        << "frame " << k;
  }
}

// Frames are compressed on worker threads: every level gives the same
// pixels in the same numbered files, and a higher level no larger files.
TEST_P(ConvertSample, CompressionLevelsKeepThePixels) {
  const std::uint32_t n = sample().frameCount();
  std::uintmax_t previousTotal = 0;
  for (const char* level : {"0", "6", "9"}) {
    const std::string pattern = out / (std::string("level") + level + "-%02d.png");
    const RunResult r =
        runFlic({"convert", "-q", "--compression", level, input(sample().name), pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    std::uintmax_t total = 0;
    for (std::uint32_t k = 1; k <= n; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "level%s-%02u.png", level, k);
      const PngImage image = readPng(out / name);
      EXPECT_TRUE(image.pixels == sample().frames[k - 1].indices) << name;
      total += std::filesystem::file_size(out / name);
    }
    if (previousTotal != 0) {
      EXPECT_LE(total, previousTotal) << "level " << level;
    }
    previousTotal = total;
  }
}

TEST_P(ConvertSample, PngSeriesMatchesTheRgbFrames) {
  const std::uint32_t n = sample().frameCount() + 2;  // on round the loop
  const RunResult rgb = runFlic(
      {"convert", "-q", "--frames", std::to_string(n), input(sample().name), out / "all.rgb"});
  ASSERT_EQ(rgb.status, 0) << rgb.err;
  const RunResult png = runFlic(
      {"convert", "-q", "--frames", std::to_string(n), input(sample().name), out / "f-%03d.png"});
  ASSERT_EQ(png.status, 0) << png.err;
  const auto frames = splitFrames(readFile(out / "all.rgb"), frameBytes());
  ASSERT_EQ(frames.size(), n);
  std::vector<std::string> expectedNames{"all.rgb"};
  for (std::uint32_t i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f-%03u.png", i);
    expectedNames.push_back(name);
    EXPECT_TRUE(readPng(out / name).rgb == frames[i - 1]) << name;
  }
  EXPECT_EQ(listFolder(out.path()), expectedNames);
}

TEST_P(ConvertSample, GifShowsTheRgbFramesWithTheirDelays) {
  const std::uint32_t n = 2 * sample().frameCount() + 1;
  const RunResult rgb = runFlic(
      {"convert", "-q", "--frames", std::to_string(n), input(sample().name), out / "all.rgb"});
  const RunResult gif = runFlic(
      {"convert", "-q", "--frames", std::to_string(n), input(sample().name), out / "anim.gif"});
  ASSERT_EQ(gif.status, 0) << gif.err;
  const GifAnimation read = readGif(out / "anim.gif");
  EXPECT_EQ(read.width, sample().width);
  EXPECT_EQ(read.height, sample().height);
  expectGifShows(read, expectedGif(splitFrames(readFile(out / "all.rgb"), frameBytes())),
                 exactDuration(sample()));
}

// FFmpeg decodes the generated files too (it shows a ring frame as one
// more frame, so the first N frames are compared; it scales COLOR_64
// components to 0-255 where the module shifts them by two).
TEST_P(ConvertSample, AgreesWithFfmpeg) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  const RunResult ours = runFlic({"convert", "-q", input(sample().name), "-"});
  const RunResult peer = ffmpegRgb(input(sample().name));
  ASSERT_EQ(ours.status, 0) << ours.err;
  ASSERT_EQ(peer.status, 0) << peer.err;
  std::string expected = ours.out;
  if (sample().fli)
    for (char& c : expected) {
      const auto v = static_cast<unsigned char>(c);
      c = static_cast<char>(v | (v >> 6));
    }
  ASSERT_GE(peer.out.size(), expected.size());
  EXPECT_TRUE(peer.out.compare(0, expected.size(), expected) == 0);
}

INSTANTIATE_TEST_SUITE_P(Generated, ConvertSample, ::testing::ValuesIn(kPlayable), sampleName);

// anim.flc by hand: frame 2 changes a 4 x 3 block, 3 repeats it, 4 changes
// one palette entry, 5 repeats it, 6 is a new picture. At 66 ms a frame the
// running clock gives 0, 7, 20, 33, 40 centiseconds.
TEST_F(SampleTest, GifMergesRepeatsAndWritesOnlyWhatChanged) {
  const RunResult r = runFlic({"convert", "-q", input("anim.flc"), out / "anim.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GifAnimation gif = readGif(out / "anim.gif");
  const Sample& s = sampleNamed("anim.flc");
  ASSERT_EQ(gif.images.size(), 4u);
  EXPECT_TRUE(gif.loopsForever);
  const std::uint32_t delays[] = {7, 13, 13, 7};
  const std::uint32_t shows[] = {1, 2, 4, 6};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(gif.images[i].delayCs, delays[i]) << "image " << i + 1;
    EXPECT_TRUE(gif.images[i].canvas == s.rgb(shows[i])) << "image " << i + 1;
  }
  // The block alone, in the global colours.
  EXPECT_EQ(gif.images[1].left, 4u);
  EXPECT_EQ(gif.images[1].top, 3u);
  EXPECT_EQ(gif.images[1].width, 4u);
  EXPECT_EQ(gif.images[1].height, 3u);
  EXPECT_FALSE(gif.images[1].localColours);
  // The new colour needs a colour table of its own.
  EXPECT_TRUE(gif.images[2].localColours);
  EXPECT_FALSE(gif.images[0].localColours);
}

TEST_F(SampleTest, StampIsWrittenInTheSixCubeColours) {
  const Sample& s = sampleNamed("stamp.flc");
  const RunResult r = runFlic({"convert", "-q", "--stamp", input("stamp.flc"), out / "stamp.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage image = readPng(out / "stamp.png");
  EXPECT_EQ(image.width, s.stampWidth);
  EXPECT_EQ(image.height, s.stampHeight);
  EXPECT_TRUE(image.pixels == s.stamp);
  ASSERT_EQ(image.palette.size(), 768u);
  const std::uint8_t level[] = {0, 42, 85, 128, 170, 213};
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint8_t* c = image.palette.data() + 3 * i;
    if (i < 216) {
      EXPECT_EQ(c[0], level[i / 36]) << "entry " << i;
      EXPECT_EQ(c[1], level[i / 6 % 6]) << "entry " << i;
      EXPECT_EQ(c[2], level[i % 6]) << "entry " << i;
    } else {
      EXPECT_EQ(c[0] | c[1] | c[2], 0) << "entry " << i;
    }
  }
}

TEST_F(SampleTest, StampOverManyFramesIsOneGifImageShownThroughout) {
  const RunResult r =
      runFlic({"convert", "-q", "--stamp", "--frames", "3", input("stamp.flc"), out / "stamp.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GifAnimation gif = readGif(out / "stamp.gif");
  EXPECT_EQ(gif.width, 8u);
  EXPECT_EQ(gif.height, 5u);
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delayCs, 15u);  // 3 x 50 ms
  const RunResult rgb = runFlic({"convert", "-q", "--stamp", input("stamp.flc"), "-"});
  EXPECT_TRUE(gif.images[0].canvas == std::vector<std::uint8_t>(rgb.out.begin(), rgb.out.end()));
}
