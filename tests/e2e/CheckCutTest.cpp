// flic check beside the frames: a file shorter than its header says (status
// 3 even when every frame decodes), a ring frame cut short (told as the
// ring's cut, not frame 1's: the frames are whole, the loop is not), and
// bytes past the header's size (status 0). convert on a cut ring frame
// writes every frame and says the loop is lost.
#include <gtest/gtest.h>

#include <functional>

#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

// Two frames, each a palette chunk of 40 colours: frame 2's chunk is long
// enough to cut inside.
Bytes twoFrames() {
  Bytes colours;
  colours.u16(1).u8(0).u8(40);
  for (std::uint32_t i = 0; i < 40 * 3; ++i) colours.u8(static_cast<std::uint8_t>(i));
  return flicFile({.frames = 2},
                  {frame({chunk(COLOR_256, colours)}), frame({chunk(COLOR_256, colours)})});
}

struct CheckCut {
  const char* name;
  std::function<Bytes()> whole;
  std::function<Bytes(Bytes)> change;  // the cut (or what is added)
  const char* text;                    // what follows "FILE: "
  const char* problem;                 // JSON "problem"; nullptr when whole
  std::uint32_t frame;                 // JSON "frame"; 0 for null
  int status;
};

Bytes sample(const char* name) { return sampleNamed(name).bytes; }

std::function<Bytes(Bytes)> keep(std::function<std::size_t(const Bytes&)> count) {
  return [count](Bytes b) {
    b.resize(count(b));
    return b;
  };
}

// looped.flc: three frames and a ring frame, 595 bytes.
const CheckCut kCuts[] = {
    {"TwoFramesCutInsideFrame2", twoFrames,
     keep([](const Bytes& b) { return frameStart(b, 2) + 16 + 6 + 50; }),
     "the file ends inside frame 2 (the file is 346 bytes; its header says 420)", "ends_inside", 2,
     3},
    {"Frame1CutShort", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return frameStart(b, 1) + 100; }),
     "the file ends inside frame 1 (the file is 228 bytes; its header says 595)", "ends_inside", 1,
     3},
    {"InsideAFrame", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return frameStart(b, 3) + 40; }),
     "the file ends inside frame 3 (the file is 432 bytes; its header says 595)", "ends_inside", 3,
     3},
    {"SevenBytesIntoTheRingFrameHeader", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return frameStart(b, 4) + 7; }),
     "the file ends inside the ring frame: all 3 frames are whole, the loop back to frame 1 is not "
     "(the file is 499 bytes; its header says 595)",
     "ring_ends_inside", 0, 3},
    {"InsideTheRingFrameData", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return frameStart(b, 4) + 60; }),
     "the file ends inside the ring frame: all 3 frames are whole, the loop back to frame 1 is not "
     "(the file is 552 bytes; its header says 595)",
     "ring_ends_inside", 0, 3},
    {"WhereTheRingFrameStarts", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return frameStart(b, 4); }),
     "the file ends before the ring frame: all 3 frames are whole, the loop back to frame 1 is not "
     "(the file is 492 bytes; its header says 595)",
     "ring_ends_before", 0, 3},
    {"RingFrameOneByteShort", [] { return sample("looped.flc"); },
     keep([](const Bytes& b) { return b.size() - 1; }),
     "the file ends inside the ring frame: all 3 frames are whole, the loop back to frame 1 is not "
     "(the file is 594 bytes; its header says 595)",
     "ring_ends_inside", 0, 3},
    {"LastChunkOneByteShort", [] { return sample("unlooped.flc"); },
     keep([](const Bytes& b) { return b.size() - 1; }),
     "the file ends inside frame 3 (the file is 491 bytes; its header says 492)", "ends_inside", 3,
     3},
    // The header counts bytes the frames never reach: every frame decodes,
    // the file is still short.
    {"ShortOfItsHeaderEveryFrameWhole", [] { return sample("unlooped.flc"); },
     [](Bytes b) {
       b[0] = static_cast<std::uint8_t>(b[0] + 8);
       return b;
     },
     "3 frames decode, but the file is 492 bytes; its header says 500", "short_file", 0, 3},
    {"TrailingBytes", [] { return sample("looped.flc"); },
     [](Bytes b) {
       b.insert(b.end(), {1, 2, 3, 4, 5});
       return b;
     },
     "ok, 3 frames; 5 bytes follow the 595 its header gives", nullptr, 0, 0},
};

void PrintTo(const CheckCut& c, std::ostream* os) { *os << c.name; }

class CheckCuts : public SampleTest, public ::testing::WithParamInterface<CheckCut> {};

}  // namespace

TEST_P(CheckCuts, TellTheFramesAndTheFileEnd) {
  const CheckCut& c = GetParam();
  const Bytes bytes = c.change(c.whole());
  const std::string path = out / "cut.flc";
  writeFile(path, bytes);
  const RunResult text = runFlic({"check", path});
  EXPECT_EQ(text.status, c.status) << text.err;
  EXPECT_EQ(text.out, path + ": " + c.text + "\n");

  const RunResult json = runFlic({"check", "--json", path});
  EXPECT_EQ(json.status, c.status);
  const Json j = parseJson(json.out);
  EXPECT_EQ(j["ok"], c.problem == nullptr) << json.out;
  if (c.problem == nullptr)
    EXPECT_TRUE(j["problem"].is_null()) << json.out;
  else
    EXPECT_EQ(j["problem"], c.problem) << json.out;
  if (c.frame == 0)
    EXPECT_TRUE(j["frame"].is_null()) << json.out;
  else
    EXPECT_EQ(j["frame"], c.frame) << json.out;
  EXPECT_EQ(j["file_size"], bytes.size());
  EXPECT_EQ(j["header_size"], dword(bytes, 0));
  EXPECT_EQ(j["trailing_bytes"],
            bytes.size() > dword(bytes, 0) ? bytes.size() - dword(bytes, 0) : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckCuts, ::testing::ValuesIn(kCuts),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

struct CorpusCut {
  const char* name;
  const char* file;
  std::size_t keep;  // 0: the file as it is
  const char* text;
};

// The cut files the corpus brings, and two it gives when cut.
const CorpusCut kCorpusCuts[] = {
    // Its flags promise no ring frame, so only the size tells the cut.
    {"Ann2CutInItsLastFrame", "animator-pro/ANN2.FLI", 22761,
     "19 frames decode, but the file is 22,761 bytes; its header says 23,126"},
    {"CrashFileHalfThere", "pillow/crash-5762152299364352.fli", 0,
     "1 frame decodes, but the file is 8,731 bytes; its header says 16,910"},
    {"Prax4CutInsideItsRingFrame", "secondreality/PRAX4.FLI", 330000,
     "the file ends inside the ring frame: all 41 frames are whole, the loop back to frame 1 is "
     "not (the file is 330,000 bytes; its header says 335,476)"},
};

void PrintTo(const CorpusCut& c, std::ostream* os) { *os << c.name; }

class CheckCorpusCuts : public ::testing::TestWithParam<CorpusCut> {};

}  // namespace

TEST_P(CheckCorpusCuts, AreNotOk) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found";
  const CorpusCut& c = GetParam();
  TempFolder folder;
  std::string path = corpusPath(c.file);
  if (c.keep != 0) {
    Bytes bytes = readFile(path);
    ASSERT_GT(bytes.size(), c.keep);
    bytes.resize(c.keep);
    path = folder / "cut.fli";
    writeFile(path, bytes);
  }
  const RunResult r = runFlic({"check", path});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, path + ": " + c.text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Corpus, CheckCorpusCuts, ::testing::ValuesIn(kCorpusCuts),
                         [](const auto& p) { return std::string(p.param.name); });

// convert writes every frame of a file whose ring frame is cut, with status
// 0, and says that the loop is not in the file; a whole file gets no such
// word.
TEST_F(SampleTest, ConvertSaysWhenTheRingFrameIsCut) {
  Bytes bytes = sample("looped.flc");
  const std::string whole = out / "whole.flc";
  writeFile(whole, bytes);
  bytes.resize(frameStart(bytes, 4) + 7);
  const std::string cut = out / "cut.flc";
  writeFile(cut, bytes);

  const RunResult r = runFlic({"convert", "-q", cut, out / "cut.rgb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "flic: warning: " + cut +
                       ": the file ends inside the ring frame: " + (out / "cut.rgb") +
                       " holds all 3 frames, but the loop back to frame 1 is not in the file\n");
  const Sample& s = sampleNamed("looped.flc");
  EXPECT_EQ(readFile(out / "cut.rgb").size(), std::size_t{s.width} * s.height * 3 * 3);

  const RunResult plain = runFlic({"convert", "-q", whole, out / "whole.rgb"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(readFile(out / "whole.rgb"), readFile(out / "cut.rgb"));
}

// A file of two frames cut inside frame 2: convert keeps frame 1 alone and
// says where the file ends (the last step is frame 2's, not a loop back).
TEST_F(SampleTest, ConvertOfTwoFramesCutInsideFrame2KeepsFrame1) {
  Bytes bytes = twoFrames();
  bytes.resize(frameStart(bytes, 2) + 16 + 6 + 50);
  const std::string cut = out / "two.flc";
  writeFile(cut, bytes);
  const RunResult r = runFlic({"convert", "-q", cut, out / "two.rgb"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "flic: " + cut + ": the file ends inside frame 2. " + (out / "two.rgb") +
                       " holds the 1 frame before it\n");
  EXPECT_EQ(readFile(out / "two.rgb").size(), std::size_t{4} * 2 * 3);  // one 4 x 2 frame
}
