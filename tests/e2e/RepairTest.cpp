// flic repair: damaged copies of whole files give back every frame the
// damage left, equal to the whole file's, as a file the reader plays to the
// end and round to frame 1; what cannot be repaired gives a message and no
// output.
#include <gtest/gtest.h>

#include <functional>

#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

struct DamageCase {
  const char* name;
  const char* sample;
  std::function<void(Bytes&)> damage;
  std::uint32_t frames;  // the frames that must come back, from frame 1
};

const DamageCase kDamage[] = {
    {"StandInFrameType", "anim.flc", [](Bytes& b) { putWord(b, frameStart(b, 3) + 4, 0xF5FA); }, 6},
    {"GarbledFrameType", "anim.fli", [](Bytes& b) { putWord(b, frameStart(b, 2) + 4, 0x1234); }, 6},
    {"FrameSizeTooLarge", "anim.flc", [](Bytes& b) { putDword(b, frameStart(b, 2), 0x00FF0000); },
     6},
    {"FrameSizeZero", "anim.fli", [](Bytes& b) { putDword(b, frameStart(b, 4), 0); }, 6},
    {"HeaderFrameCountZero", "anim.flc", [](Bytes& b) { putWord(b, 6, 0); }, 6},
    {"HeaderSizeZeroByZero", "anim.flc",
     [](Bytes& b) {
       putWord(b, 8, 0);
       putWord(b, 10, 0);
     },
     6},
    {"HeaderFrameOneOffsetWrong", "anim.flc", [](Bytes& b) { putDword(b, 80, 0x7777); }, 6},
    {"BytesInsertedBetweenFrames", "anim.fli",
     [](Bytes& b) {
       b.insert(b.begin() + static_cast<std::ptrdiff_t>(frameStart(b, 3)), 37, 0xEE);
     },
     6},
    {"BytesDeletedFromAFrame", "anim.flc",
     [](Bytes& b) {
       const auto at = static_cast<std::ptrdiff_t>(frameStart(b, 6) + 3);
       b.erase(b.begin() + at, b.begin() + at + 5);
     },
     5},
    {"CutInsideTheLastFrame", "looped.flc", [](Bytes& b) { b.resize(frameStart(b, 3) + 20); }, 2},
    {"TrailingBytes", "unlooped.flc", [](Bytes& b) { b.insert(b.end(), 300, 0x5A); }, 3},
    {"ChunkSizeRunsPastItsFrame", "anim.fli",
     [](Bytes& b) { putDword(b, frameStart(b, 1) + 16, 0x10000); }, 6},
};

class Repair : public SampleTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Repair, RecoversTheFramesTheDamageLeft) {
  const DamageCase& c = GetParam();
  const Sample& whole = sampleNamed(c.sample);
  Bytes damaged = whole.bytes;
  c.damage(damaged);
  writeFile(out / "damaged.bin", damaged);
  const std::string repaired = out / (whole.fli ? "repaired.fli" : "repaired.flc");
  const RunResult repair = runFlic({"repair", out / "damaged.bin", repaired});
  ASSERT_EQ(repair.status, 0) << repair.err;

  // The repaired file is whole: check finds nothing, and it plays round to
  // frame 1 again (2N + 1 frames), every frame the whole file's.
  const RunResult check = runFlic({"check", repaired});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::uint32_t n = c.frames;
  const RunResult convert =
      runFlic({"convert", "--frames", std::to_string(2 * n + 1), repaired, out / "x.rgb"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  const auto frames =
      splitFrames(readFile(out / "x.rgb"), std::size_t{whole.width} * whole.height * 3);
  ASSERT_EQ(frames.size(), 2 * n + 1);
  for (std::uint32_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i], whole.rgb(i % n + 1)) << "frame " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Damage, Repair, ::testing::ValuesIn(kDamage),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SampleTest, RepairOfAWholeFileChangesNoFrame) {
  for (const char* name : {"looped.flc", "anim.fli", "stamp.flc"}) {
    const std::string repaired = out / (std::string("r-") + name);
    ASSERT_EQ(runFlic({"repair", input(name), repaired}).status, 0) << name;
    const RunResult a = runFlic({"convert", input(name), "-"});
    const RunResult b = runFlic({"convert", repaired, "-"});
    EXPECT_EQ(a.out, b.out) << name;
    EXPECT_EQ(runFlic({"check", repaired}).status, 0) << name;
    // As small as flic encode makes the same frames.
    const std::string encoded = out / (std::string("e-") + name);
    ASSERT_EQ(runFlic({"encode", "-q", input(name), encoded}).status, 0) << name;
    EXPECT_LE(readFile(repaired).size(), readFile(encoded).size()) << name;
  }
}

// A record lost to damage still counts towards the header's frames: the
// record behind them is the ring frame, not a frame of its own.
TEST_F(SampleTest, RepairAfterALostRecordStillKnowsTheRingFrame) {
  const Sample& whole = sampleNamed("looped.flc");  // 3 whole pictures and a ring frame
  Bytes damaged = whole.bytes;
  const auto at = static_cast<std::ptrdiff_t>(frameStart(damaged, 2) + 2);
  damaged.erase(damaged.begin() + at, damaged.begin() + at + 5);
  putWord(damaged, 14, 0);  // and the header's flags no longer tell of a ring frame
  writeFile(out / "d.flc", damaged);
  const RunResult r = runFlic({"repair", out / "d.flc", out / "r.flc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frame 3 is the ring frame"), std::string::npos) << r.out;
  const RunResult rgb = runFlic({"convert", out / "r.flc", "-"});
  const auto frames = splitFrames(rgb.out, std::size_t{whole.width} * whole.height * 3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], whole.rgb(1));
  EXPECT_EQ(frames[1], whole.rgb(3));
}

TEST_F(SampleTest, DryRunReportsAndWritesNothing) {
  Bytes damaged = sampleNamed("anim.flc").bytes;
  putWord(damaged, frameStart(damaged, 2) + 4, 0xF5FA);
  writeFile(out / "d.flc", damaged);
  const RunResult dry = runFlic({"repair", "--dry-run", out / "d.flc"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("frame 2: frame type 0xF5FA taken as a frame (its 1 chunk parses)"),
            std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("6 frames recovered (the reader plays 1 as the file stands)"),
            std::string::npos)
      << dry.out;
  const RunResult json = runFlic({"repair", "--dry-run", "--json", out / "d.flc"});
  const Json report = parseJson(json.out);
  EXPECT_EQ(report["frames_recovered"], 6);
  EXPECT_EQ(report["reader_frames"], 1);
  const RunResult deep = runFlic({"check", "--deep", out / "d.flc"});
  EXPECT_EQ(deep.status, 3);
  EXPECT_NE(deep.out.find("a repair would recover 6 frames"), std::string::npos) << deep.out;
  EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{"d.flc"});
}

TEST_F(SampleTest, WhatCannotBeRepairedWritesNothing) {
  Bytes random(5000);
  std::uint32_t state = 12345;
  for (auto& byte : random) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  Bytes headerOnly(sampleNamed("anim.flc").bytes.begin(),
                   sampleNamed("anim.flc").bytes.begin() + 128);
  Bytes hugeClaim = headerOnly;
  putDword(hugeClaim, 0, 0xFFFFFFFF);
  putWord(hugeClaim, 6, 65535);
  hugeClaim.resize(200, 0);
  const std::pair<const char*, Bytes> cases[] = {
      {"random.bin", random}, {"header.flc", headerOnly}, {"huge.flc", hugeClaim}};
  for (const auto& [name, bytes] : cases) {
    writeFile(out / name, bytes);
    const RunResult r = runFlic({"repair", out / name, out / "out.flc"});
    EXPECT_EQ(r.status, 1) << name << r.err;
    EXPECT_NE(r.err.find("nothing to repair"), std::string::npos) << name << r.err;
    EXPECT_FALSE(fileExists(out / "out.flc")) << name;
  }
  const RunResult self = runFlic({"repair", input("anim.flc"), input("anim.flc")});
  EXPECT_EQ(self.status, 1);
  EXPECT_NE(self.err.find("it is the input file"), std::string::npos) << self.err;
}

// Real damaged files: at least as many frames as FFmpeg decodes, the
// frames the reader gives of the file as it stands unchanged.
struct RealCase {
  const char* file;
  std::uint32_t frames;  // recovered, the ring frame not counted
  std::uint32_t width;
  std::uint32_t height;
};

TEST_F(SampleTest, RealDamagedFilesComeBackWhole) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  const RealCase cases[] = {{"onyx_anim-ffmpeg-samples/malev2.fli", 101, 320, 200},
                            {"onyx_anim-ffmpeg-samples/specular.flc", 27, 640, 480}};
  for (const RealCase& c : cases) {
    const std::string repaired = out / (testName(c.file) + ".flc");
    const RunResult r = runFlic({"repair", corpusPath(c.file), repaired});
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    const Json info = parseJson(runFlic({"info", "--json", repaired}).out);
    EXPECT_EQ(info["frames"], c.frames) << c.file;
    EXPECT_EQ(info["width"], c.width) << c.file;
    EXPECT_EQ(info["height"], c.height) << c.file;
    EXPECT_EQ(runFlic({"check", repaired}).status, 0) << c.file;
    // The frames the reader already gave stay exactly what they were.
    // (specular.flc's header gives no size: the reader plays nothing of it.)
    const std::size_t frameBytes = std::size_t{c.width} * c.height * 3;
    const auto before = splitFrames(runFlic({"convert", corpusPath(c.file), "-"}).out, frameBytes);
    const RunResult now = runFlic({"convert", repaired, "-"});
    ASSERT_EQ(now.status, 0);
    const auto after = splitFrames(now.out, frameBytes);
    ASSERT_EQ(after.size(), c.frames);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << c.file << i;
  }
}

}  // namespace
