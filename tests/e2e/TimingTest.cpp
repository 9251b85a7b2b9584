// Exact frame times: an FLI file's delay is ticks of 1/70 s, which the
// module answers in truncated milliseconds; flic recovers the ticks and
// uses the exact time in info (text and JSON) and in GIF delays.
#include <gtest/gtest.h>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"

namespace {

struct TimingCase {
  const char* name;
  std::uint32_t generatedSpeed;  // anim.fli with this speed, or 0 for the corpus file
  const char* corpusFile;
  std::uint64_t num;  // the exact frame duration, reduced
  std::uint64_t den;
  const char* text;  // the delay line of flic info
};

const TimingCase kTimings[] = {
    {"Speed1", 1, nullptr, 1, 70, "1/70 s = 14.29 ms (70 frames per second)"},
    {"Speed3", 3, nullptr, 3, 70, "3/70 s = 42.86 ms (23.33 = 70/3 frames per second)"},
    {"Speed5", 5, nullptr, 1, 14, "1/14 s = 71.43 ms (14 frames per second)"},
    {"Speed70", 70, nullptr, 1, 1, "1/1 s = 1000 ms (1 frame per second)"},
    {"Test2", 0, "onyx_anim-ffmpeg-samples/test2.fli", 3, 70, "(23.33 = 70/3 frames per second)"},
    {"Engines", 0, "onyx_anim-ffmpeg-samples/fli-engines.fli", 1, 35,
     "1/35 s = 28.57 ms (35 frames per second)"},
};

class Timing : public SampleTest, public ::testing::WithParamInterface<TimingCase> {
 protected:
  // The file to test, written to the output folder or found in the corpus.
  std::string file() {
    const TimingCase& c = GetParam();
    if (c.generatedSpeed == 0) return corpusPath(c.corpusFile);
    std::vector<std::uint8_t> bytes = sampleNamed("anim.fli").bytes;
    bytes[16] = static_cast<std::uint8_t>(c.generatedSpeed);  // the header's speed word
    bytes[17] = 0;
    const std::string path = out / "speed.fli";
    writeFile(path, bytes);
    return path;
  }
};

}  // namespace

TEST_P(Timing, InfoAndGifUseTheExactFrameDuration) {
  const TimingCase& c = GetParam();
  if (c.generatedSpeed == 0 && !corpusPresent()) GTEST_SKIP() << "corpus not found";
  const std::string path = file();

  const RunResult json = runFlic({"info", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json info = parseJson(json.out);
  EXPECT_EQ(info["frame_duration"], Json::array({c.num, c.den})) << json.out;
  EXPECT_NEAR(info["fps"].get<double>(), static_cast<double>(c.den) / static_cast<double>(c.num),
              0.005);
  // The module's own answer stays as it is: ticks x 1000 / 70, truncated.
  const std::uint64_t ticks = c.num * 70 / c.den;
  EXPECT_EQ(info["delay_ms"].get<std::uint64_t>(), ticks * 1000 / 70);

  const RunResult text = runFlic({"info", path});
  EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;

  const RunResult rgb = runFlic({"convert", "-q", path, out / "all.rgb"});
  ASSERT_EQ(rgb.status, 0) << rgb.err;
  const std::size_t frameBytes =
      std::size_t{info["width"].get<std::uint32_t>()} * info["height"].get<std::uint32_t>() * 3;
  const auto frames = splitFrames(readFile(out / "all.rgb"), frameBytes);
  ASSERT_EQ(frames.size(), info["frames"].get<std::size_t>());
  const RunResult gif = runFlic({"convert", "-q", path, out / "anim.gif"});
  ASSERT_EQ(gif.status, 0) << gif.err;
  expectGifShows(readGif(out / "anim.gif"), expectedGif(frames), ExactDuration{c.num, c.den});
}

INSTANTIATE_TEST_SUITE_P(Cases, Timing, ::testing::ValuesIn(kTimings),
                         [](const auto& p) { return std::string(p.param.name); });

// Over a long animation the GIF's delays never drift from the exact time:
// 3/70 s a frame, 300 frames round the loop.
TEST_F(SampleTest, GifDelaysDoNotDriftOverALongRun) {
  std::vector<std::uint8_t> bytes = sampleNamed("anim.fli").bytes;
  bytes[16] = 3;
  writeFile(out / "speed3.fli", bytes);
  const RunResult rgb =
      runFlic({"convert", "-q", "--frames", "300", out / "speed3.fli", out / "a.rgb"});
  ASSERT_EQ(rgb.status, 0) << rgb.err;
  const Sample& s = sampleNamed("anim.fli");
  const auto frames = splitFrames(readFile(out / "a.rgb"), std::size_t{s.width} * s.height * 3);
  ASSERT_EQ(frames.size(), 300u);
  const RunResult gif =
      runFlic({"convert", "-q", "--frames", "300", out / "speed3.fli", out / "a.gif"});
  ASSERT_EQ(gif.status, 0) << gif.err;
  expectGifShows(readGif(out / "a.gif"), expectedGif(frames), ExactDuration{3, 70});
}

// The longest delay an FLC header holds, 2^32 - 1 ms (49.7 days), goes into
// every timed format, each frame as long as the format holds: GIF 655.35 s
// an image, APNG 65,535 s, WebP 16,777.215 s a frame; MP4 and WebM hold the
// whole time, to the millisecond.
TEST_F(SampleTest, LongestDelayOfTheHeaderGoesIntoEveryTimedFormat) {
  std::vector<std::uint8_t> bytes = sampleNamed("anim.flc").bytes;
  for (int i = 16; i < 20; ++i) bytes[static_cast<std::size_t>(i)] = 0xFF;  // the speed field
  const std::string slow = out / "slow.flc";
  writeFile(slow, bytes);
  const std::uint32_t frames = sampleNamed("anim.flc").frameCount();
  for (const char* format : {"gif", "apng", "webp", "mp4", "webm"}) {
    const std::string written = out / (std::string("slow.") + format);
    const RunResult r = runFlic({"convert", "-q", slow, written});
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
  }
  const GifAnimation gif = readGif(out / "slow.gif");
  ASSERT_FALSE(gif.images.empty());
  for (const GifImage& image : gif.images) EXPECT_EQ(image.delayCs, 0xFFFFu);

  const ApngChunks apng = readApngChunks(out / "slow.apng");
  ASSERT_FALSE(apng.frames.empty());
  for (const ApngChunks::Control& control : apng.frames) {
    EXPECT_EQ(control.delayNum, 0xFFFFu);
    EXPECT_EQ(control.delayDen, 1u);
  }

  // libwebp merges equal frames into one longer one: every time a frame
  // ends falls on the 16,777.215 s grid, the last after all the frames.
  const WebpAnimation webp = readWebp(out / "slow.webp");
  ASSERT_FALSE(webp.endMs.empty());
  for (const int end : webp.endMs) EXPECT_EQ(end % 0xFFFFFF, 0) << end;
  EXPECT_EQ(static_cast<std::uint64_t>(webp.endMs.back()), std::uint64_t{0xFFFFFF} * frames);

  for (const char* video : {"slow.mp4", "slow.webm"}) {
    const ProbedVideo probed = probeVideo(out / video);
    ASSERT_EQ(probed.pts.size(), frames) << video;
    for (std::size_t k = 0; k < probed.pts.size(); ++k) {
      const double seconds = static_cast<double>(probed.pts[k]) *
                             static_cast<double>(probed.timeBaseNum) /
                             static_cast<double>(probed.timeBaseDen);
      EXPECT_NEAR(seconds, static_cast<double>(k) * 4294967.295, 0.001) << video << " frame " << k;
    }
  }
}
