// flic convert's frame choice (--range, --every, --frames), GIF timing at
// the shortest delays, the pixel aspect in every format that carries it,
// and batches of files into a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

struct RangeCase {
  const char* name;
  const char* file;
  std::vector<std::string> args;
  std::vector<std::uint32_t> frames;  // the file's frame numbers written, in order
};

const RangeCase kRanges[] = {
    {"OnRoundTheLoop", "looped.flc", {"--range", "2-5"}, {2, 3, 1, 2}},
    {"OpenToTheLastFrame", "looped.flc", {"--range", "2-"}, {2, 3}},
    {"OneFrame", "looped.flc", {"--range", "5-5"}, {2}},
    {"UnloopedEveryOther", "unlooped.flc", {"--range", "3-7", "--every", "2"}, {3, 2, 1}},
    {"StillRepeated", "still.flc", {"--range", "1-3"}, {1, 1, 1}},
    {"StillOpen", "still.flc", {"--range", "1-"}, {1}},
    {"StillRingFromPastTheEnd", "still-ring.flc", {"--range", "2-4"}, {1, 1, 1}},
    {"EveryWithoutRange", "anim.flc", {"--every", "2"}, {1, 3, 5}},
    {"EveryWithFrames", "anim.fli", {"--every", "4", "--frames", "9"}, {1, 5, 3}},
};

class Ranges : public SampleTest, public ::testing::WithParamInterface<RangeCase> {};

}  // namespace

TEST_P(Ranges, WriteTheFramesPlayedFromAtoB) {
  const RangeCase& c = GetParam();
  const Sample& s = sampleNamed(c.file);
  std::vector<std::string> args{"convert", "-q"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(input(c.file));
  args.push_back(out / "range.rgb");
  const RunResult r = runFlic(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto written =
      splitFrames(readFile(out / "range.rgb"), std::size_t{s.width} * s.height * 3);
  ASSERT_EQ(written.size(), c.frames.size());
  for (std::size_t i = 0; i < c.frames.size(); ++i)
    EXPECT_TRUE(written[i] == s.rgb(c.frames[i])) << "output frame " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, Ranges, ::testing::ValuesIn(kRanges),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

constexpr std::uint32_t kFastFrames = 9;
constexpr std::uint32_t kFastMs = 7;

// 8 x 4, nine frames of 7 ms, frame k all of index 10k, index i showing
// (i, 255 - i, i / 2).
std::vector<std::uint8_t> fastFile() {
  Bytes palette;
  palette.u16(1).u8(0).u8(0);  // one packet: skip 0, 256 colours
  for (std::uint32_t i = 0; i < 256; ++i) palette.rgb(i, 255 - i, i / 2);
  std::vector<Bytes> frames;
  for (std::uint32_t k = 1; k <= kFastFrames; ++k) {
    std::vector<Bytes> chunks;
    if (k == 1) chunks.push_back(chunk(COLOR_256, palette));
    chunks.push_back(chunk(FLI_COPY, Bytes().repeat(10 * k, 8 * 4)));
    frames.push_back(frame(chunks));
  }
  return flicFile({.frames = kFastFrames, .width = 8, .height = 4, .speed = kFastMs}, frames);
}

std::vector<std::uint8_t> fastFrameRgb(std::uint32_t k) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 32; ++i) {
    const std::uint32_t index = 10 * k;
    rgb.push_back(static_cast<std::uint8_t>(index));
    rgb.push_back(static_cast<std::uint8_t>(255 - index));
    rgb.push_back(static_cast<std::uint8_t>(index / 2));
  }
  return rgb;
}

}  // namespace

// Viewers show delays under 2 cs as 10 cs: no image may be shorter, each
// image starts when the frame it shows starts, and the whole lasts as long
// as the file.
TEST_F(SampleTest, GifDelaysAreAtLeastTwoCentisecondsAndKeepTheTotal) {
  writeFile(out / "fast.flc", fastFile());
  const RunResult r = runFlic({"convert", out / "fast.flc", out / "fast.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("under 2 cs merged"), std::string::npos) << r.err;
  const GifAnimation gif = readGif(out / "fast.gif");
  ASSERT_GE(gif.images.size(), 2u);
  EXPECT_LT(gif.images.size(), std::size_t{kFastFrames});
  const auto clock = [](std::uint32_t k) { return (k * kFastMs + 5) / 10; };  // cs
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < gif.images.size(); ++i) {
    EXPECT_GE(gif.images[i].delayCs, 2u) << "image " << i + 1;
    std::uint32_t k = 0;
    while (k < kFastFrames && clock(k) < start) ++k;
    ASSERT_LT(k, kFastFrames);
    EXPECT_EQ(clock(k), start) << "image " << i + 1 << " starts between frames";
    EXPECT_TRUE(gif.images[i].canvas == fastFrameRgb(k + 1)) << "image " << i + 1;
    start += gif.images[i].delayCs;
  }
  const std::uint32_t total = clock(kFastFrames);
  EXPECT_EQ(start, total);
}

// A delay of 0 is shown as 1/50 s in every timed format, and said so.
TEST_F(SampleTest, DelayZeroIsOneFiftiethOfASecondEverywhere) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found";
  const std::string file = corpusPath("battlebuddies/octahedron.fli");  // speed 0
  const RunResult gifRun = runFlic({"convert", "--range", "1-20", file, out / "a.gif"});
  ASSERT_EQ(gifRun.status, 0) << gifRun.err;
  EXPECT_NE(gifRun.err.find("delay 0 shown as 1/50 s"), std::string::npos) << gifRun.err;
  const GifAnimation gif = readGif(out / "a.gif");
  ASSERT_FALSE(gif.images.empty());
  for (const GifImage& image : gif.images) EXPECT_EQ(image.delayCs, 2u);
  const RunResult apngRun = runFlic({"convert", "-q", "--range", "1-20", file, out / "a.apng"});
  ASSERT_EQ(apngRun.status, 0) << apngRun.err;
  // Equal frames merge into one: a whole number of 1/50 s, never 0.
  const ApngChunks apng = readApngChunks(out / "a.apng");
  ASSERT_FALSE(apng.frames.empty());
  for (const auto& control : apng.frames) {
    ASSERT_NE(control.delayDen, 0u);
    EXPECT_GT(control.delayNum, 0u);
    EXPECT_EQ(control.delayNum * 50 % control.delayDen, 0u)
        << control.delayNum << "/" << control.delayDen;
  }
  EXPECT_NE(runFlic({"convert", "--help"}).out.find("1/50 s"), std::string::npos);
}

// anim.flc's header gives 6:5: a square is 6 pixels wide and 5 tall, so
// each pixel is 5 wide to 6 tall; looped.flc gives 1:1.
TEST_F(SampleTest, PixelAspectGoesIntoGifPngAndApng) {
  for (const char* name : {"anim.flc", "looped.flc"}) {
    const bool tall = std::string(name) == "anim.flc";
    SCOPED_TRACE(name);
    ASSERT_EQ(runFlic({"convert", "-q", "-y", input(name), out / "a.gif"}).status, 0);
    ASSERT_EQ(runFlic({"convert", "-q", "-y", input(name), out / "a.png"}).status, 0);
    ASSERT_EQ(runFlic({"convert", "-q", "-y", input(name), out / "a.apng"}).status, 0);
    // GIF: the screen's aspect byte is (width / height) x 64 - 15
    EXPECT_EQ(readFile(out / "a.gif").at(12), tall ? 38 : 0);  // 5/6 x 64 - 15 = 38.3
    for (const char* png : {"a.png", "a.apng"}) {
      const ApngChunks chunks = readApngChunks(out / png);
      EXPECT_EQ(chunks.hasPhys, tall) << png;
      if (tall) {  // pixels per unit: 6 across, 5 down
        EXPECT_EQ(chunks.physX, 6u) << png;
        EXPECT_EQ(chunks.physY, 5u) << png;
      }
    }
  }
}

namespace {

// The corpus files of one folder that have frames, and so an output.
std::vector<std::string> playableIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const ManifestRow& row : manifest())
    if (row.at("file").rfind(folder + "/", 0) == 0 && row.at("frames") != "0")
      files.push_back(row.at("file"));
  return files;
}

std::string stem(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

// A folder of the corpus with one file that is not FLIC and one damaged
// file among them: every other file converted as it would be on its own,
// each failure named, and the status the worst (1 over 3).
TEST_F(SampleTest, BatchConvertsEveryFileAndReportsTheWorst) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found";
  std::vector<std::string> args{"convert", "--to", "gif", "--out-dir", out.path(), "--jobs", "4"};
  std::set<std::string> expected;
  for (const ManifestRow& row : manifest())
    if (row.at("file").rfind("animator-pro/", 0) == 0) args.push_back(corpusPath(row.at("file")));
  for (const std::string& file : playableIn("animator-pro")) expected.insert(stem(file) + ".gif");
  args.push_back(input("not-flic.txt"));
  args.push_back(input("damaged.flc"));
  expected.insert("damaged.gif");  // the frames before the damage

  const RunResult r = runFlic(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("not-flic.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("damaged.flc: frame 3 is damaged"), std::string::npos) << r.err;
  const std::vector<std::string> written = listFolder(out.path());
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);

  TempFolder alone;
  for (const std::string& file : playableIn("animator-pro")) {
    const std::string name = stem(file) + ".gif";
    ASSERT_EQ(runFlic({"convert", "-q", corpusPath(file), alone / name}).status, 0) << file;
    EXPECT_TRUE(readFile(out / name) == readFile(alone / name)) << file;
  }
}

// Files whose names differ only in the extension keep it in the output's.
TEST_F(SampleTest, BatchWithOnlyADamagedFileFailingExitsThree) {
  const RunResult r =
      runFlic({"convert", "-q", "--to", "apng", "--out-dir", out.path(), input("looped.flc"),
               input("damaged.flc"), input("anim.fli"), input("anim.flc")});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(listFolder(out.path()), (std::vector<std::string>{"anim.flc.apng", "anim.fli.apng",
                                                              "damaged.apng", "looped.apng"}));
  EXPECT_EQ(readApngChunks(out / "looped.apng").numFrames, 3u);
}

namespace {

// A batch names its outputs after its inputs, letter for letter: a % in an
// input's name or in the folder is no PNG number field.
struct PercentNameCase {
  const char* name;
  std::vector<std::string> inputs;  // copies of looped.flc
  const char* outDir;               // made inside the output folder
  std::vector<std::string> written;
};

const PercentNameCase kPercentNames[] = {
    {"FieldInTheName", {"a%d.flc"}, "out", {"a%d.png"}},
    {"PaddedFieldInTheName", {"a%03d.flc"}, "out", {"a%03d.png"}},
    {"LonePercent", {"b%c.flc"}, "out", {"b%c.png"}},
    {"DoublePercentBesideSingle", {"b%c.flc", "b%%c.flc"}, "out", {"b%%c.png", "b%c.png"}},
    {"FieldInTheFolder", {"plain.flc"}, "out%d", {"plain.png"}},
};

class PercentNames : public SampleTest, public ::testing::WithParamInterface<PercentNameCase> {};

}  // namespace

TEST_P(PercentNames, BatchOutputsAreNamedAsTheirInputs) {
  const PercentNameCase& c = GetParam();
  TempFolder inputs;
  const std::vector<std::uint8_t> looped = readFile(input("looped.flc"));
  const std::string outDir = out / c.outDir;
  ASSERT_EQ(mkdir(outDir.c_str(), 0755), 0);
  std::vector<std::string> args{"convert", "-q", "--to", "png", "--out-dir", outDir};
  for (const std::string& name : c.inputs) {
    writeFile(inputs / name, looped);
    args.push_back(inputs / name);
  }
  const RunResult r = runFlic(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listFolder(outDir), c.written);
  for (const std::string& name : c.written) EXPECT_EQ(readPng(outDir + "/" + name).width, 16u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentNames, ::testing::ValuesIn(kPercentNames),
                         [](const auto& p) { return std::string(p.param.name); });

// A batch's messages about an input "-" call it standard input, as every
// other message does; here its process dies by SIGXCPU after a second of
// processor time (4 billion frames of a still picture take far longer, in
// a GIF of one image).
TEST_F(SampleTest, BatchCallsDashStandardInputWhenItsProcessDies) {
  const RunResult r = run({"/usr/bin/prlimit", "--cpu=1", FLIC_EXE, "convert", "--frames",
                           "4000000000", "--to", "gif", "--out-dir", out.path(), "-"},
                          input("still.flc"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("flic: standard input: the conversion ended by signal"), std::string::npos)
      << r.err;
}
