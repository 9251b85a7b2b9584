// A run that fails leaves every file as it was: over the frames of an
// earlier run (a sequence, a batch), under a file size limit that stops it
// part way (RLIMIT_FSIZE through prlimit(1); flic ignores SIGXFSZ, so the
// write fails with EFBIG), and every write error names its reason. Names
// up to the longest a folder holds work, temporary names and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

constexpr std::uint16_t kSide = 64;
constexpr int kNoise = -1;

// A 64 x 64 FLC whose frames are each one colour index (compressing to a
// PNG of about 100 bytes) or noise (kNoise: over 4 KB in any format).
std::vector<std::uint8_t> framesFile(const std::vector<int>& frames) {
  Bytes palette;
  palette.u16(1).u8(0).u8(0);  // one packet: skip 0, 256 colours
  for (std::uint32_t i = 0; i < 256; ++i) palette.rgb(i, 255 - i, (i * 7) & 0xFF);
  std::vector<Bytes> records;
  std::uint32_t noise = 12345;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    Bytes pixels;
    for (std::size_t i = 0; i < std::size_t{kSide} * kSide; ++i) {
      noise = noise * 1103515245 + 12345;
      pixels.u8(frames[k] == kNoise ? noise >> 16 : static_cast<std::uint32_t>(frames[k]));
    }
    std::vector<Bytes> chunks;
    if (k == 0) chunks.push_back(chunk(COLOR_256, palette));
    chunks.push_back(chunk(FLI_COPY, pixels));
    records.push_back(frame(chunks));
  }
  return flicFile({.frames = static_cast<std::uint16_t>(frames.size()),
                   .width = kSide,
                   .height = kSide,
                   .speed = 40},
                  records);
}

// count frames, each its own flat colour from first on; noise last when
// asked.
std::vector<int> flatFrames(int count, int first, bool noiseLast) {
  std::vector<int> frames;
  for (int i = 0; i < count; ++i) frames.push_back(first + i);
  if (noiseLast) frames.back() = kNoise;
  return frames;
}

using Contents = std::map<std::string, std::vector<std::uint8_t>>;

Contents contentsOf(const std::string& folder) {
  Contents contents;
  for (const std::string& name : listFolder(folder)) contents[name] = readFile(folder + "/" + name);
  return contents;
}

// flic under prlimit(1)'s limits ("--fsize=2048", ...).
RunResult runLimited(const std::vector<std::string>& limits,
                     const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"/usr/bin/prlimit"};
  command.insert(command.end(), limits.begin(), limits.end());
  command.push_back(FLIC_EXE);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command);
}

struct SequenceCase {
  const char* name;
  int frames;
  std::vector<std::string> limits;  // for both runs, beside the file size limit of the second
};

// Unnamed: every frame waits without a name. Parked: with 24 descriptors
// (half for waiting frames) most frames wait under hidden names.
const SequenceCase kSequences[] = {
    {"FramesUnnamed", 6, {}},
    {"FramesParkedUnderHiddenNames", 30, {"--nofile=24"}},
};

class FailedSequence : public SampleTest, public ::testing::WithParamInterface<SequenceCase> {};

}  // namespace

TEST_P(FailedSequence, LeavesTheEarlierFramesAsTheyWere) {
  const SequenceCase& c = GetParam();
  const TempFolder inputs;
  writeFile(inputs / "before.flc", framesFile(flatFrames(c.frames, 1, false)));
  // The same frame count, other colours, and a last frame too large.
  writeFile(inputs / "after.flc", framesFile(flatFrames(c.frames, 100, true)));
  const std::string pattern = out / "f%02d.png";

  const RunResult first = runLimited(c.limits, {"convert", "-q", inputs / "before.flc", pattern});
  ASSERT_EQ(first.status, 0) << first.err;
  const Contents before = contentsOf(out.path());
  ASSERT_EQ(before.size(), static_cast<std::size_t>(c.frames));
  EXPECT_EQ(readPng(out / "f01.png").pixels.front(), 1);

  std::vector<std::string> limits = c.limits;
  limits.push_back("--fsize=2048");
  const RunResult second =
      runLimited(limits, {"convert", "-q", "-y", inputs / "after.flc", pattern});
  EXPECT_EQ(second.status, 1);
  char last[16];
  std::snprintf(last, sizeof last, "f%02d.png", c.frames);
  EXPECT_NE(second.err.find("cannot write " + (out / last) + ": File too large"), std::string::npos)
      << second.err;
  EXPECT_TRUE(contentsOf(out.path()) == before) << "the earlier frames changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& p) { return std::string(p.param.name); });

// In a batch the file that fails keeps its earlier output; the others are
// replaced.
TEST_F(SampleTest, FailedFileOfABatchKeepsItsEarlierOutput) {
  const TempFolder inputs;
  for (const char* name : {"a.flc", "b.flc", "c.flc"}) writeFile(inputs / name, framesFile({1}));
  const std::vector<std::string> batch{"convert",
                                       "-q",
                                       "-y",
                                       "--to",
                                       "png",
                                       "--out-dir",
                                       out.path(),
                                       inputs / "a.flc",
                                       inputs / "b.flc",
                                       inputs / "c.flc"};
  const RunResult first = runFlic(batch);
  ASSERT_EQ(first.status, 0) << first.err;
  const Contents before = contentsOf(out.path());
  ASSERT_EQ(before.size(), 3u);

  writeFile(inputs / "a.flc", framesFile({2}));
  writeFile(inputs / "b.flc", framesFile({kNoise}));
  writeFile(inputs / "c.flc", framesFile({3}));
  const RunResult second = runLimited({"--fsize=2048"}, batch);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot write " + (out / "b.png") + ": File too large"),
            std::string::npos)
      << second.err;
  const Contents after = contentsOf(out.path());
  ASSERT_EQ(after.size(), 3u) << "a file was left or lost";
  EXPECT_TRUE(after.at("b.png") == before.at("b.png"));
  EXPECT_EQ(readPng(out / "a.png").pixels.front(), 2);
  EXPECT_EQ(readPng(out / "c.png").pixels.front(), 3);
}

// Every output format tells why a write failed, and leaves nothing.
TEST_F(SampleTest, WriteErrorsNameTheirReason) {
  const TempFolder inputs;
  writeFile(inputs / "noise.flc", framesFile({kNoise, kNoise, kNoise}));
  const std::vector<std::vector<std::string>> runs = {
      {"convert", "{IN}", "{OUT}.gif"},  {"convert", "{IN}", "{OUT}.apng"},
      {"convert", "{IN}", "{OUT}.webp"}, {"convert", "{IN}", "{OUT}.mp4"},
      {"convert", "{IN}", "{OUT}.webm"}, {"convert", "{IN}", "{OUT}.rgb"},
      {"convert", "{IN}", "{OUT}.png"},  {"convert", "{IN}", "{OUT}%d.png"},
      {"sheet", "{IN}", "{OUT}.png"},
  };
  for (const std::vector<std::string>& words : runs) {
    std::vector<std::string> arguments;
    for (std::string word : words) {
      if (word == "{IN}") word = inputs / "noise.flc";
      if (word.rfind("{OUT}", 0) == 0) word = out / ("x" + word.substr(5));
      arguments.push_back(word);
    }
    const RunResult r = runLimited({"--fsize=1024"}, arguments);
    const std::string shown = arguments.back();
    EXPECT_EQ(r.status, 1) << shown << ": " << r.err;
    EXPECT_EQ(r.err.rfind("flic: cannot write ", 0), 0u) << shown << ": " << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << shown << ": " << r.err;
    EXPECT_TRUE(listFolder(out.path()).empty()) << shown << ": a file was left";
  }
}

// Names as long as a folder holds (255 bytes), and just past where the
// temporary name ".NAME.XXXXXX" would pass it (248).
TEST_F(SampleTest, LongestOutputNamesWork) {
  for (const std::size_t length : {248u, 255u}) {
    SCOPED_TRACE(length);
    const TempFolder place;
    const std::string gif = std::string(length - 4, 'g') + ".gif";
    const RunResult one = runFlic({"convert", "-q", input("anim.flc"), place / gif});
    EXPECT_EQ(one.status, 0) << one.err;
    // Frame names of that length ("ppp...p1.png"): the pattern is one longer.
    const std::string stem(length - 5, 'p');
    const RunResult frames =
        runFlic({"convert", "-q", input("anim.flc"), place / (stem + "%d.png")});
    EXPECT_EQ(frames.status, 0) << frames.err;
    std::vector<std::string> expected{gif};
    for (int k = 1; k <= 6; ++k) expected.push_back(stem + std::to_string(k) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(place.path()), expected);
    EXPECT_EQ(readGif(place / gif).images.size(), 4u);
    EXPECT_EQ(readPng(place / (stem + "6.png")).width, sampleNamed("anim.flc").width);
  }
}
