// flic convert to APNG, WebP, MP4 and WebM, read back by decoders that are
// not flic's (FFmpeg's apng decoder and ffprobe, libwebp's animation
// decoder) and compared frame by frame, with timing, against flic's raw RGB
// of the same frames (which the other suites check against the samples
// and FFmpeg's FLIC decoder).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"

namespace {

struct Case {
  const char* file;  // a sample name, or a corpus path
  bool corpus = false;
  std::vector<std::string> args;  // frame choice, passed to both outputs
};

std::string caseName(const ::testing::TestParamInfo<Case>& p) {
  std::string name = testName(p.param.file);
  for (const std::string& a : p.param.args) name += "_" + testName(a);
  return name;
}

// A fraction of a second, reduced.
struct Seconds {
  std::int64_t num = 0;
  std::int64_t den = 1;
};

Seconds reduced(std::int64_t num, std::int64_t den) {
  const std::int64_t g = std::gcd(num, den);
  return {num / g, den / g};
}

// The time one output frame shows, worked out from the file's fields: FLI
// speed in 1/70 s, FLC speed in ms, 0 shown as 1/50 s; times --every.
Seconds frameTime(const Case& c) {
  std::int64_t num = 0;
  std::int64_t den = 1000;
  if (c.corpus) {
    const ManifestRow& row = *manifestRow(c.file);
    num = std::stoll(row.at("speed"));
    if (row.at("magic") == "0xAF11") den = 70;
  } else {
    const Sample& s = sampleNamed(c.file);
    num = s.fli ? 5 : s.delayMs;  // the FLI samples use speed 5
    if (s.fli) den = 70;
  }
  if (num == 0) {
    num = 1;
    den = 50;
  }
  for (std::size_t i = 0; i + 1 < c.args.size(); ++i)
    if (c.args[i] == "--every") num *= std::stoll(c.args[i + 1]);
  return reduced(num, den);
}

// Converting a case's file, for the animated and the video suites.
class CaseConversion : public SampleTest {
 protected:
  // For SetUp: skips the test when FFmpeg, or the case's corpus file, is
  // missing.
  static void skipWithoutInputs(const Case& c) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
    if (c.corpus && !corpusPresent()) GTEST_SKIP() << "corpus not found";
  }
  static std::string source(const Case& c) { return c.corpus ? corpusPath(c.file) : input(c.file); }
  static RunResult convert(const Case& c, const std::string& output,
                           const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"convert", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(source(c));
    args.push_back(output);
    return runFlic(args);
  }
  // The reference: flic's raw RGB of the same frames, and their size.
  void reference(const Case& c, std::vector<RgbFrame>& frames, std::uint32_t& width,
                 std::uint32_t& height) {
    const RunResult r = convert(c, out / "reference.rgb");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json json = parseJson(runFlic({"info", "--json", source(c)}).out);
    width = static_cast<std::uint32_t>(json["width"].get<double>());
    height = static_cast<std::uint32_t>(json["height"].get<double>());
    frames = splitFrames(readFile(out / "reference.rgb"), std::size_t{width} * height * 3);
  }
};

class AnimatedOutput : public CaseConversion, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override { skipWithoutInputs(GetParam()); }
};

const Case kLosslessCases[] = {
    {.file = "looped.flc"},
    {.file = "still.flc"},
    {.file = "anim.flc"},
    {.file = "anim.fli"},
    {.file = "anim.flc", .args = {"--every", "2"}},
    {.file = "looped.flc", .args = {"--range", "2-7"}},
    // a palette fade: more than 256 colours over the frames
    {.file = "onyx_anim-ffmpeg-samples/test2.fli", .corpus = true, .args = {"--range", "1-30"}},
    {.file = "c7-prototype/Run.flc", .corpus = true},
    {.file = "animator-pro/SUN.CEL", .corpus = true},                                       // 5 ms
    {.file = "battlebuddies/octahedron.fli", .corpus = true, .args = {"--range", "1-40"}},  // 0
};

}  // namespace

using ApngOutput = AnimatedOutput;
using WebpOutput = AnimatedOutput;

// FFmpeg's apng decoder gives one picture per stored frame; each shown for
// its fcTL delay, a whole number of frame times, they must replay the RGB
// frames exactly. Unchanged frames must have been merged.
TEST_P(ApngOutput, FfmpegDecodesTheFramesLosslesslyWithExactDelays) {
  std::vector<RgbFrame> expected;
  std::uint32_t width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(reference(GetParam(), expected, width, height));
  const RunResult r = convert(GetParam(), out / "anim.apng");
  ASSERT_EQ(r.status, 0) << r.err;

  const ApngChunks chunks = readApngChunks(out / "anim.apng");
  EXPECT_TRUE(chunks.crcsGood);
  EXPECT_EQ(chunks.width, width);
  EXPECT_EQ(chunks.height, height);
  EXPECT_EQ(chunks.numPlays, 0u);  // for ever
  EXPECT_EQ(chunks.numFrames, chunks.frames.size());
  const std::vector<RgbFrame> decoded =
      ffmpegFrames(out / "anim.apng", std::size_t{width} * height * 3);
  ASSERT_EQ(decoded.size(), chunks.frames.size());

  const Seconds frame = frameTime(GetParam());
  std::vector<RgbFrame> replayed;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const ApngChunks::Control& c = chunks.frames[i];
    ASSERT_NE(c.delayDen, 0u);
    // delay / frame time must be a whole number of frames
    const std::int64_t num = std::int64_t{c.delayNum} * frame.den;
    const std::int64_t den = std::int64_t{c.delayDen} * frame.num;
    ASSERT_EQ(num % den, 0) << "image " << i << " shows " << c.delayNum << "/" << c.delayDen
                            << " s";
    replayed.insert(replayed.end(), static_cast<std::size_t>(num / den), decoded[i]);
    if (i > 0) {
      EXPECT_FALSE(decoded[i] == decoded[i - 1]) << "image " << i << " repeats the one before";
    }
  }
  ASSERT_EQ(replayed.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_TRUE(replayed[k] == expected[k]) << "frame " << k + 1;
}

// libwebp's decoder: the frame shown at each frame's start time (whole ms
// on the exact clock) is that frame, and the end is at most 0.5 ms off the
// exact total.
TEST_P(WebpOutput, LibwebpDecodesTheFramesLosslesslyOnTheMillisecondClock) {
  std::vector<RgbFrame> expected;
  std::uint32_t width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(reference(GetParam(), expected, width, height));
  const RunResult r = convert(GetParam(), out / "anim.webp");
  ASSERT_EQ(r.status, 0) << r.err;
  const WebpAnimation webp = readWebp(out / "anim.webp");
  EXPECT_EQ(webp.width, width);
  EXPECT_EQ(webp.height, height);
  ASSERT_FALSE(webp.frames.empty());
  if (expected.size() == 1) {  // libwebp writes one frame as a still image
    ASSERT_EQ(webp.frames.size(), 1u);
    EXPECT_TRUE(webp.frames[0] == expected[0]);
    return;
  }
  EXPECT_EQ(webp.loopCount, 0u);

  const Seconds frame = frameTime(GetParam());
  const double exactEndMs = 1000.0 * static_cast<double>(frame.num) *
                            static_cast<double>(expected.size()) / static_cast<double>(frame.den);
  EXPECT_LE(std::abs(webp.endMs.back() - exactEndMs), 0.5);
  std::size_t shown = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const double startMs = std::round(1000.0 * static_cast<double>(frame.num) *
                                      static_cast<double>(k) / static_cast<double>(frame.den));
    while (shown < webp.frames.size() && webp.endMs[shown] <= startMs) ++shown;
    ASSERT_LT(shown, webp.frames.size()) << "nothing shown at " << startMs << " ms";
    EXPECT_TRUE(webp.frames[shown] == expected[k])
        << "frame " << k + 1 << " at " << startMs << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ApngOutput, ::testing::ValuesIn(kLosslessCases), caseName);
INSTANTIATE_TEST_SUITE_P(Files, WebpOutput, ::testing::ValuesIn(kLosslessCases), caseName);

namespace {

struct VideoCase {
  Case input;
  const char* extension;
  std::vector<std::string> scale;  // the --scale option, or none for the default
  std::uint32_t factor;            // the factor it must give
  const char* sampleAspect;        // as ffprobe prints it
  double minPsnr = 40;
};

const VideoCase kVideoCases[] = {
    {{.file = "anim.flc"}, "mp4", {}, 40, "5:6"},  // 12 rows: x40 = 480
    {{.file = "anim.fli"}, "webm", {}, 40, "1:1"},
    {{.file = "looped.flc", .args = {"--range", "2-5"}}, "mp4", {}, 60, "N/A"},
    // Tiny and small-scaled, these one-pixel stripes of saturated colour
    // lose more to the encoder than 40 dB: only their layout is held here.
    {{.file = "anim.flc", .args = {"--every", "2"}}, "webm", {"--scale", "2"}, 2, "5:6", 25},
    // 75 rows: the even factor 8 gives 600
    {{.file = "animator-pro/EMPTY.CEL", .corpus = true}, "webm", {}, 8, "1:1"},
    // 67 x 75 at an odd factor: padded to 68 x 76, never cropped; the
    // colour of 2 x 2 blocks straddling pixel edges bleeds, hence less
    {{.file = "animator-pro/EMPTY.CEL", .corpus = true}, "mp4", {"--scale", "1"}, 1, "N/A", 25},
    {{.file = "c7-prototype/Run.flc", .corpus = true, .args = {"--range", "1-48"}},
     "mp4",
     {},
     6,
     "N/A"},
};

double aspectValue(const std::string& ratio) {
  const std::size_t colon = ratio.find(':');
  if (colon == std::string::npos) return 0;
  return std::stod(ratio.substr(0, colon)) / std::stod(ratio.substr(colon + 1));
}

class VideoCases : public CaseConversion, public ::testing::WithParamInterface<VideoCase> {
 protected:
  void SetUp() override { skipWithoutInputs(GetParam().input); }
};

}  // namespace

// ffprobe: codec, yuv420p, even padded size, sample aspect, one frame per
// frame at its exact time (WebM stores whole milliseconds); the decoded
// frames within 40 dB of the RGB frames scaled by the same factor.
TEST_P(VideoCases, FfprobeFindsEveryFrameAtItsTimeAndTheRightPicture) {
  const VideoCase& v = GetParam();
  std::vector<RgbFrame> expected;
  std::uint32_t width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(reference(v.input, expected, width, height));
  const std::string video = out / (std::string("anim.") + v.extension);
  const RunResult r = convert(v.input, video, v.scale);
  ASSERT_EQ(r.status, 0) << r.err;

  const ProbedVideo probed = probeVideo(video);
  const bool mp4 = std::string(v.extension) == "mp4";
  EXPECT_EQ(probed.codec, mp4 ? "h264" : "vp9");
  EXPECT_EQ(probed.pixelFormat, "yuv420p");
  const std::uint32_t w = width * v.factor + (width * v.factor) % 2;
  const std::uint32_t h = height * v.factor + (height * v.factor) % 2;
  EXPECT_EQ(probed.width, w);
  EXPECT_EQ(probed.height, h);
  if (mp4 || std::string(v.sampleAspect).find(':') == std::string::npos) {
    EXPECT_EQ(probed.sampleAspect, v.sampleAspect);
  } else {
    // WebM keeps the aspect as a display width in whole pixels
    EXPECT_NEAR(aspectValue(probed.sampleAspect), aspectValue(v.sampleAspect), 1.0 / w)
        << probed.sampleAspect;
  }
  ASSERT_EQ(probed.pts.size(), expected.size());
  const Seconds frame = frameTime(v.input);
  for (std::size_t k = 0; k < probed.pts.size(); ++k) {
    // pts x tb = k x frame, in integers (or within half a ms for WebM)
    const std::int64_t lhs = probed.pts[k] * probed.timeBaseNum * frame.den;
    const std::int64_t rhs = static_cast<std::int64_t>(k) * frame.num * probed.timeBaseDen;
    if (mp4) {
      EXPECT_EQ(lhs, rhs) << "frame " << k + 1;
    } else {
      EXPECT_LE(std::abs(static_cast<double>(lhs - rhs)) /
                    static_cast<double>(frame.den * probed.timeBaseDen),
                0.0005)
          << "frame " << k + 1;
    }
  }
  const std::vector<RgbFrame> decoded = ffmpegFrames(video, std::size_t{w} * h * 3);
  ASSERT_EQ(decoded.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_GT(psnr(scaleNearest(expected[k], width, height, v.factor, w, h), decoded[k]), v.minPsnr)
        << "frame " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Files, VideoCases, ::testing::ValuesIn(kVideoCases),
                         [](const ::testing::TestParamInfo<VideoCase>& p) {
                           return testName(p.param.input.file) + "_" + p.param.extension +
                                  std::to_string(p.index);
                         });
