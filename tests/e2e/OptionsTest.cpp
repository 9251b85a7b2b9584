// flic convert's options for how an output plays and where it goes:
// --fps and --delay, --scale, --transparent, --loop, --start-number and
// --out-dir, each read back from the real outputs by decoders that are
// not flic's (giflib, libpng, libwebp, FFmpeg and ffprobe), and the
// refusals of options that an output cannot take.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"
#include "decode/ChunkTypes.h"
#include "support/FlicBuilder.h"

namespace {

RunResult convert(std::vector<std::string> args, const std::string& input = "/dev/null") {
  args.insert(args.begin(), {"convert", "-q"});
  return runFlic(args, input);
}

// Consecutive equal frames as one: what an output that merges repeats
// (GIF, APNG, WebP) holds of a sequence.
std::vector<RgbFrame> collapsed(const std::vector<RgbFrame>& frames) {
  std::vector<RgbFrame> out;
  for (const RgbFrame& frame : frames)
    if (out.empty() || out.back() != frame) out.push_back(frame);
  return out;
}

// ---- --fps and --delay ----

struct FrameTimeCase {
  const char* name;
  std::vector<std::string> args;
  ExactDuration frame;  // the time each written frame shows
  std::uint32_t written;
  bool delayZero = false;  // anim.flc with its header's speed set to 0
};

// anim.flc has six frames of 66 ms.
const FrameTimeCase kFrameTimes[] = {
    {"NtscRate", {"--fps", "30000/1001"}, {1001, 30000}, 6},
    {"DecimalRate", {"--fps", "12.5"}, {2, 25}, 6},
    {"Milliseconds", {"--delay", "40ms"}, {1, 25}, 6},
    {"FractionOfASecond", {"--delay", "1/15"}, {1, 15}, 6},
    {"DecimalSeconds", {"--delay", "0.25s"}, {1, 4}, 6},
    {"RateThenEvery", {"--fps", "10", "--every", "2"}, {1, 5}, 3},
    {"InPlaceOfDelayZero", {"--delay", "30ms"}, {3, 100}, 6, true},
};

class FrameTimes : public SampleTest, public ::testing::WithParamInterface<FrameTimeCase> {
 protected:
  std::string source() {
    const FrameTimeCase& c = GetParam();
    if (!c.delayZero) return input("anim.flc");
    std::vector<std::uint8_t> bytes = sampleNamed("anim.flc").bytes;
    std::fill(bytes.begin() + 16, bytes.begin() + 20, 0);  // the header's speed
    writeFile(out / "fastest.flc", bytes);
    return out / "fastest.flc";
  }
};

}  // namespace

// Every timed output shows each frame for the time given, exactly where
// the format can hold it: APNG's fractions, the video time base, and
// GIF's centiseconds and WebP's milliseconds on the exact clock.
TEST_P(FrameTimes, EveryTimedOutputShowsTheGivenFrameTime) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  const FrameTimeCase& c = GetParam();
  const std::string file = source();
  const std::uint64_t n = c.written;
  const auto run = [&](const std::string& name) {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file);
    args.push_back(out / name);
    const RunResult r = runFlic(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("delay 0"), std::string::npos) << r.err;
    return out / name;
  };

  const GifAnimation gif = readGif(run("a.gif"));
  std::uint64_t centiseconds = 0;
  for (const GifImage& image : gif.images) centiseconds += image.delayCs;
  EXPECT_LE(std::abs(static_cast<double>(centiseconds * c.frame.den) -
                     static_cast<double>(n * c.frame.num * 100)),
            static_cast<double>(c.frame.den))
      << "GIF: " << centiseconds << " cs";

  const ApngChunks apng = readApngChunks(run("a.apng"));
  std::uint64_t shown = 0;  // frames' worth of time
  for (const ApngChunks::Control& control : apng.frames) {
    const std::uint64_t num = std::uint64_t{control.delayNum} * c.frame.den;
    const std::uint64_t den = std::uint64_t{control.delayDen} * c.frame.num;
    ASSERT_EQ(num % den, 0u) << "APNG delay " << control.delayNum << "/" << control.delayDen;
    shown += num / den;
  }
  EXPECT_EQ(shown, n);

  const WebpAnimation webp = readWebp(run("a.webp"));
  ASSERT_FALSE(webp.endMs.empty());
  EXPECT_LE(std::abs(webp.endMs.back() - 1000.0 * static_cast<double>(n * c.frame.num) /
                                             static_cast<double>(c.frame.den)),
            0.5);

  for (const char* video : {"a.mp4", "a.webm"}) {
    const ProbedVideo probed = probeVideo(run(video));
    ASSERT_EQ(probed.pts.size(), n) << video;
    for (std::size_t k = 0; k < n; ++k) {
      const double at = static_cast<double>(probed.pts[k] * probed.timeBaseNum) /
                        static_cast<double>(probed.timeBaseDen);
      const double exact = static_cast<double>(k * c.frame.num) / static_cast<double>(c.frame.den);
      EXPECT_NEAR(at, exact, 0.0005) << video << " frame " << k + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTimes, ::testing::ValuesIn(kFrameTimes),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- --scale ----

namespace {

struct ScaleCase {
  const char* output;  // the file name, its extension the format
  std::uint32_t factor;
};

const ScaleCase kScales[] = {
    {"a.gif", 3}, {"a.apng", 2}, {"a.webp", 3}, {"%d.png", 2}, {"one.png", 4}, {"a.gif", 1},
};

class Scales : public SampleTest, public ::testing::WithParamInterface<ScaleCase> {};

}  // namespace

// Each frame comes back as the source frame with every pixel a factor x
// factor block.
TEST_P(Scales, FramesComeBackScaledByNearestNeighbour) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  const ScaleCase& c = GetParam();
  const Sample& s = sampleNamed("anim.flc");
  const std::string format = std::string(c.output).substr(std::string(c.output).find('.') + 1);
  const bool single = std::string(c.output) == "one.png";
  const RunResult r =
      convert({"--scale", std::to_string(c.factor), input("anim.flc"), out / c.output});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::uint32_t w = s.width * c.factor;
  const std::uint32_t h = s.height * c.factor;
  std::vector<RgbFrame> expected;
  for (std::uint32_t k = 1; k <= (single ? 1 : s.frameCount()); ++k)
    expected.push_back(scaleNearest(s.rgb(k), s.width, s.height, c.factor, w, h));

  std::vector<RgbFrame> decoded;
  if (format == "gif") {
    const GifAnimation gif = readGif(out / c.output);
    EXPECT_EQ(gif.width, w);
    EXPECT_EQ(gif.height, h);
    for (const GifImage& image : gif.images) decoded.push_back(image.canvas);
  } else if (format == "apng") {
    EXPECT_EQ(readApngChunks(out / c.output).width, w);
    decoded = ffmpegFrames(out / c.output, std::size_t{w} * h * 3);
  } else if (format == "webp") {
    const WebpAnimation webp = readWebp(out / c.output);
    EXPECT_EQ(webp.width, w);
    decoded = webp.frames;
  } else {
    for (std::uint32_t k = 1; k <= expected.size(); ++k) {
      const PngImage png = readPng(single ? out / c.output : out / (std::to_string(k) + ".png"));
      EXPECT_EQ(png.width, w);
      EXPECT_EQ(png.height, h);
      decoded.push_back(png.rgb);
    }
  }
  EXPECT_TRUE(collapsed(decoded) == collapsed(expected))
      << decoded.size() << " frames decoded, " << expected.size() << " expected";
}

INSTANTIATE_TEST_SUITE_P(Cases, Scales, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<ScaleCase>& p) {
                           return testName(p.param.output) + "_x" + std::to_string(p.param.factor);
                         });

// ---- --transparent ----

namespace {

constexpr std::uint32_t kKey = 2;
constexpr std::uint32_t kKeyTwin = 5;  // shows the key's colour, but stays opaque

// 4 x 2, palette index i showing (40i, 255 - 40i, 7) except index 5,
// which shows index 2's colour. Pixels turn clear, opaque again, and to
// and from the key's twin, where only the transparency changes.
const std::vector<std::vector<std::uint8_t>> kKeyFrames = {
    {0, 1, 2, 2, 3, 4, 5, 1}, {0, 2, 2, 1, 3, 4, 2, 1},  // 1 and 5 turn clear, 2 turns opaque
    {0, 2, 2, 1, 3, 4, 2, 1},                            // unchanged
    {5, 2, 2, 1, 3, 4, 2, 1},                            // 0 turns to the twin colour of the key
    {5, 2, 5, 1, 3, 4, 2, 1},  // a clear pixel turns to the twin: shown again
};

std::array<std::uint8_t, 3> keyPaletteColour(std::uint32_t index) {
  if (index == kKeyTwin) index = kKey;
  return {static_cast<std::uint8_t>(40 * index), static_cast<std::uint8_t>(255 - 40 * index), 7};
}

std::vector<std::uint8_t> keyFile() {
  Bytes palette;
  palette.u16(1).u8(0).u8(0);  // one packet: skip 0, 256 colours
  for (std::uint32_t i = 0; i < 256; ++i) {
    const auto rgb = keyPaletteColour(i);
    palette.rgb(rgb[0], rgb[1], rgb[2]);
  }
  std::vector<Bytes> frames;
  for (std::size_t k = 0; k < kKeyFrames.size(); ++k) {
    std::vector<Bytes> chunks;
    if (k == 0) chunks.push_back(chunk(COLOR_256, palette));
    chunks.push_back(chunk(FLI_COPY, kKeyFrames[k]));
    frames.push_back(frame(chunks));
  }
  return flicFile({.frames = static_cast<std::uint16_t>(kKeyFrames.size()),
                   .width = 4,
                   .height = 2,
                   .speed = 100},
                  frames);
}

// RGBA as a viewer composes it on a clear screen; clear pixels 0, 0, 0, 0.
RgbFrame keyFrameRgba(std::size_t k) {
  RgbFrame rgba;
  for (const std::uint8_t index : kKeyFrames[k]) {
    const auto rgb = keyPaletteColour(index);
    const bool clear = index == kKey;
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(clear ? 0 : rgb[0]),
                             static_cast<std::uint8_t>(clear ? 0 : rgb[1]),
                             static_cast<std::uint8_t>(clear ? 0 : rgb[2]),
                             static_cast<std::uint8_t>(clear ? 0 : 255)});
  }
  return rgba;
}

// RGB and alpha as one RGBA frame, the colour of clear pixels set to 0
// (an encoder may keep any colour under them).
RgbFrame rgbaOf(const RgbFrame& rgb, const std::vector<std::uint8_t>& alpha) {
  RgbFrame rgba;
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    const bool clear = alpha[i] == 0;
    for (int c = 0; c < 3; ++c)
      rgba.push_back(clear ? 0 : rgb[3 * i + static_cast<std::size_t>(c)]);
    rgba.push_back(alpha[i]);
  }
  return rgba;
}

RgbFrame clearedRgba(RgbFrame rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] == 0) std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 3, 0);
  return rgba;
}

struct KeyCase {
  const char* name;
  const char* output;
  bool fromStandardInput;  // an APNG from standard input is RGB(A) from the start
};

const KeyCase kKeyCases[] = {
    {"Gif", "a.gif", false},
    {"ApngPalette", "a.apng", false},
    {"ApngRgba", "a.apng", true},
    {"Webp", "a.webp", false},
};

class TransparentKey : public SampleTest, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

// Every frame shows the key's pixels clear and every other pixel opaque,
// the key's twin colour too: a pixel that turns clear is cleared, not left
// showing the frame before.
TEST_P(TransparentKey, KeyPixelsAreClearInEveryFrame) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  const KeyCase& c = GetParam();
  writeFile(out / "key.flc", keyFile());
  const std::string output = out / c.output;
  const RunResult r =
      c.fromStandardInput
          ? convert({"--transparent", std::to_string(kKey), "-", output}, out / "key.flc")
          : convert({"--transparent", std::to_string(kKey), out / "key.flc", output});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<RgbFrame> decoded;
  const std::string name = c.name;
  if (name == "Gif") {
    for (const GifImage& image : readGif(output).images)
      decoded.push_back(rgbaOf(image.canvas, image.alpha));
  } else if (name == "Webp") {
    const WebpAnimation webp = readWebp(output);
    for (std::size_t i = 0; i < webp.frames.size(); ++i)
      decoded.push_back(rgbaOf(webp.frames[i], webp.alpha[i]));
  } else {
    EXPECT_EQ(readApngChunks(output).colourType, c.fromStandardInput ? 6u : 3u);
    for (const RgbFrame& frame : ffmpegFrames(output, 4 * 2 * 4, "rgba"))
      decoded.push_back(clearedRgba(frame));
  }
  std::vector<RgbFrame> expected;
  for (std::size_t k = 0; k < kKeyFrames.size(); ++k) expected.push_back(keyFrameRgba(k));
  const std::vector<RgbFrame> want = collapsed(expected);
  const std::vector<RgbFrame> got = collapsed(decoded);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "image " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Formats, TransparentKey, ::testing::ValuesIn(kKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- --loop ----

namespace {

struct LoopCase {
  const char* plays;
  int gifRepeats;        // the NETSCAPE2.0 count, -1 for no block (one play)
  std::uint32_t stored;  // APNG's num_plays and WebP's loop count
};

const LoopCase kLoops[] = {{"0", 0, 0}, {"1", -1, 1}, {"3", 2, 3}, {"65535", 65534, 65535}};

class Loops : public SampleTest, public ::testing::WithParamInterface<LoopCase> {};

}  // namespace

TEST_P(Loops, EachFormatStoresTheNumberOfPlays) {
  const LoopCase& c = GetParam();
  for (const char* name : {"a.gif", "a.apng", "a.webp"}) {
    const RunResult r = convert({"--loop", c.plays, input("anim.flc"), out / name});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
  }
  EXPECT_EQ(readGif(out / "a.gif").loopRepeats, c.gifRepeats);
  EXPECT_EQ(readApngChunks(out / "a.apng").numPlays, c.stored);
  EXPECT_EQ(readWebp(out / "a.webp").loopCount, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Plays, Loops, ::testing::ValuesIn(kLoops),
                         [](const auto& p) { return std::string("Plays") + p.param.plays; });

// ---- --start-number ----

namespace {

struct NumberCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> files;     // the names written, in order
  std::vector<std::uint32_t> frames;  // the frame of anim.flc each holds
};

const NumberCase kNumbers[] = {
    {"FromOne",
     {},
     {"001.png", "002.png", "003.png", "004.png", "005.png", "006.png"},
     {1, 2, 3, 4, 5, 6}},
    {"FromTheRange", {"--range", "3-5"}, {"003.png", "004.png", "005.png"}, {3, 4, 5}},
    {"Given",
     {"--start-number", "98"},
     {"098.png", "099.png", "100.png", "101.png", "102.png", "103.png"},
     {1, 2, 3, 4, 5, 6}},
    {"GivenOverTheRange",
     {"--range", "3-5", "--start-number", "0"},
     {"000.png", "001.png", "002.png"},
     {3, 4, 5}},
    // Consecutive numbers, as image sequence readers expect.
    {"RangeWithEvery",
     {"--range", "2-6", "--every", "2"},
     {"002.png", "003.png", "004.png"},
     {2, 4, 6}},
};

class StartNumbers : public SampleTest, public ::testing::WithParamInterface<NumberCase> {};

}  // namespace

TEST_P(StartNumbers, NumberedPngsCountOnFromTheStartNumber) {
  const NumberCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back(input("anim.flc"));
  args.push_back(out / "%03d.png");
  const RunResult r = convert(args);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(listFolder(out.path()), c.files);
  const Sample& s = sampleNamed("anim.flc");
  for (std::size_t i = 0; i < c.files.size(); ++i)
    EXPECT_TRUE(readPng(out / c.files[i]).rgb == s.rgb(c.frames[i])) << c.files[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, StartNumbers, ::testing::ValuesIn(kNumbers),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- --out-dir ----

// One conversion and a batch each make the folder, parents and all; the
// batch's outputs take the options as a single output does.
TEST_F(SampleTest, OutDirIsMadeWhenMissing) {
  const std::string single = out / "new/deeper";
  RunResult r = convert({"--out-dir", single, input("anim.flc"), "anim.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readGif(single + "/anim.gif").width, 24u);

  const std::string batch = out / "made/for/batch";
  r = convert({"--to", "gif", "--scale", "2", "--loop", "1", "--out-dir", batch, input("anim.flc"),
               input("looped.flc")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listFolder(batch), (std::vector<std::string>{"anim.gif", "looped.gif"}));
  const GifAnimation gif = readGif(batch + "/anim.gif");
  EXPECT_EQ(gif.width, 48u);
  EXPECT_EQ(gif.loopRepeats, -1);
}

// ---- refusals ----

namespace {

// {in}: the sample folder, {out}: the test's output folder.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"FpsZero",
     {"--fps", "0", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--fps needs frames per second from 1/3600 to 1000 (25, 12.5 or 30000/1001), not '0'"},
    {"FpsOverZero", {"--fps", "25/0", "{in}/anim.flc", "{out}/a.gif"}, 2, "not '25/0'"},
    {"FpsTooHigh", {"--fps", "1001", "{in}/anim.flc", "{out}/a.gif"}, 2, "not '1001'"},
    {"FpsNotANumber", {"--fps", "fast", "{in}/anim.flc", "{out}/a.gif"}, 2, "not 'fast'"},
    {"FpsTooFine",
     {"--fps", "12.123456789", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "not '12.123456789'"},
    {"DelayWithoutUnit",
     {"--delay", "40", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--delay needs the time of one frame from 1 ms to 1 hour, with its unit (40ms, 0.04s) or as "
     "a fraction of a second (1/25), not '40'"},
    {"DelayUnderAMillisecond",
     {"--delay", "0.5ms", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "not '0.5ms'"},
    {"DelayOverAnHour", {"--delay", "3601s", "{in}/anim.flc", "{out}/a.gif"}, 2, "not '3601s'"},
    {"FpsAndDelay",
     {"--fps", "25", "--delay", "40ms", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--fps and --delay both set the frame time: give one"},
    {"FpsForPng",
     {"--fps", "25", "{in}/anim.flc", "{out}/%d.png"},
     2,
     "--fps sets the frame time of .gif, .apng, .webp, .mp4 and .webm outputs, not of a PNG"},
    {"DelayForRgb",
     {"--delay", "40ms", "{in}/anim.flc", "{out}/a.rgb"},
     2,
     "--delay sets the frame time of .gif, .apng, .webp, .mp4 and .webm outputs, not of raw RGB"},
    {"ScaleForRgb",
     {"--scale", "2", "{in}/anim.flc", "{out}/a.rgb"},
     2,
     "--scale is for .gif, .apng, .webp, .png, .mp4 and .webm outputs"},
    {"ScaleTooLarge",
     {"--scale", "16", "{out}/wide.flc", "{out}/a.png"},
     1,
     "cannot write {out}/a.png: 17600 x 16 is too large; use a smaller --scale"},
    {"LoopForVideo",
     {"--loop", "2", "{in}/anim.flc", "{out}/a.mp4"},
     2,
     "--loop is for .gif, .apng and .webp outputs"},
    {"LoopTooMany",
     {"--loop", "65536", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--loop needs a whole number from 0 to 65535, not '65536'"},
    {"TransparentForPng",
     {"--transparent", "0", "{in}/anim.flc", "{out}/a.png"},
     2,
     "--transparent is for .gif, .apng and .webp outputs"},
    {"TransparentPastThePalette",
     {"--transparent", "256", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--transparent needs a whole number from 0 to 255, not '256'"},
    {"StartNumberForGif",
     {"--start-number", "5", "{in}/anim.flc", "{out}/a.gif"},
     2,
     "--start-number numbers the files of a %d pattern, e.g. frames/%04d.png, not a GIF named "
     "{out}/a.gif"},
    {"StartNumberForBatch",
     {"--start-number", "5", "--to", "png", "--out-dir", "{out}", "{in}/anim.flc"},
     2,
     "--start-number numbers the files of a %d pattern"},
    {"OutDirWithStandardOutput",
     {"--out-dir", "{out}", "{in}/anim.flc", "-"},
     2,
     "--out-dir takes no OUT \"-\""},
    {"OutDirWithAFullPath",
     {"--out-dir", "{out}", "{in}/anim.flc", "/tmp/a.gif"},
     2,
     "--out-dir {out}: OUT /tmp/a.gif is a full path; give a name inside the folder"},
    {"OutDirIsAFile",
     {"--out-dir", "{in}/anim.flc", "{in}/anim.flc", "a.gif"},
     1,
     "--out-dir {in}/anim.flc is not a folder"},
    {"OutDirUnderAFile",
     {"--to", "gif", "--out-dir", "{in}/anim.flc/x", "{in}/anim.flc"},
     1,
     "cannot make --out-dir {in}/anim.flc/x: {in}/anim.flc/x: Not a directory"},
    {"OutDirTwoFilesWithoutTo",
     {"--out-dir", "{out}", "{in}/anim.flc", "{in}/looped.flc"},
     2,
     "cannot tell the output format of '{in}/looped.flc': use .gif, .png, .apng, .webp, .mp4, "
     ".webm or .rgb; several files need --to FORMAT"},
};

class Refusals : public SampleTest, public ::testing::WithParamInterface<RefusalCase> {};

}  // namespace

// Each refusal comes before anything is written, with its message.
TEST_P(Refusals, SayWhyAndWriteNothing) {
  const RefusalCase& c = GetParam();
  // 1100 x 1: at scale 16 wider than any output takes.
  writeFile(out / "wide.flc", flicFile({.width = 1100, .height = 1}, {frame({chunk(BLACK)})}));
  std::vector<std::string> args;
  for (const std::string& a : c.arguments) args.push_back(filled(a, inputFolder(), out.path()));
  const RunResult r = convert(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(filled(c.message, inputFolder(), out.path())), std::string::npos) << r.err;
  EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{"wide.flc"});
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });
