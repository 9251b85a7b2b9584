// flic on the real-file corpus, against FFmpeg as the independent peer.
//
// Every file of the manifest is converted to raw RGB and compared byte for
// byte with `ffmpeg -f rawvideo -pix_fmt rgb24`, modelling the differences
// that follow from the format rules the module keeps:
// - FFmpeg shows a ring frame (and frames past the header's count) as more
//   frames: the first N frames are compared, N the header's frame count;
// - COLOR_64: FFmpeg scales 0-63 to 0-255, the module shifts left by two, so
//   flic's bytes v are compared as v | v >> 6 (FFmpeg's (c << 2) | (c >> 4)).
// Files where a further difference is expected stand in the table below,
// each with its reason and what flic must do instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "E2eFixtures.h"

namespace {

enum class Expect {
  same,            // the first N frames equal FFmpeg's
  framesDiffer,    // flic writes N frames, which differ from FFmpeg's
  stopsDamaged,    // flic stops at a damaged frame (status 3); the frames before equal FFmpeg's
  rejected,        // flic refuses the file (status 1) and writes nothing
  peerWritesNone,  // FFmpeg writes no frame; flic ends with 0 or 3 and whole frames
};

struct Difference {
  const char* file;  // a manifest path, or a prefix ending in '*'
  Expect expect;
  const char* reason;
};

const Difference kDifferences[] = {
    {"animator-pro/M-BULLET.CEL", Expect::framesDiffer,
     "FLI_COPY of 194 bytes for 14 x 14: FFmpeg takes only payloads of width rounded up to 4 "
     "times height and skips it; the module reads height rows of width bytes"},
    {"animator-pro/S-BULLET.CEL", Expect::framesDiffer,
     "FLI_COPY of 46 bytes for 8 x 6: FFmpeg skips it (see M-BULLET.CEL)"},
    {"animator-pro/TEST.CEL", Expect::rejected,
     "the header gives 0 x 0 pixels and 0 frames: nothing to convert"},
    {"onyx_anim-ffmpeg-samples/specular.flc", Expect::rejected,
     "the header gives 0 x 0 pixels and 0 frames; FFmpeg falls back to 320 x 200 and reads the "
     "frames in file order"},
    {"onyx_anim-ffmpeg-samples/malev2.fli", Expect::stopsDamaged,
     "frame 22 has type 0xF5FA instead of 0xF1FA: the reader stops there, FFmpeg reads on"},
    {"pillow/hopper.fli", Expect::peerWritesNone,
     "the only frame claims one byte more than the file holds: FFmpeg drops it, the module "
     "decodes what is there"},
    {"pillow/hopper_palette_chunk_second.fli", Expect::peerWritesNone,
     "the only frame claims more bytes than the file holds (see hopper.fli)"},
    {"pillow/lena.fli", Expect::peerWritesNone,
     "the only frame claims more bytes than the file holds (see hopper.fli)"},
    {"pillow/crash-5762152299364352.fli", Expect::peerWritesNone,
     "the only frame claims more bytes than the file holds (see hopper.fli)"},
    {"pillow/fli_overrun.bin", Expect::peerWritesNone,
     "the only frame claims more bytes than the file holds (see hopper.fli)"},
    {"pillow/fli_overrun2.bin", Expect::peerWritesNone,
     "a frame of size 2: FFmpeg writes nothing; the reader stops at frame 2"},
    {"pillow/initial.fli", Expect::peerWritesNone,
     "FFmpeg refuses the file (invalid data); the module decodes frame 1 as far as it goes"},
    {"pillow/0*", Expect::peerWritesNone,
     "fuzzed headers (depth 255, huge frames) that FFmpeg refuses; the reader decodes frame 1 "
     "as far as it goes and stops where no frame header follows"},
    {"pillow/patch0/*", Expect::peerWritesNone, "fuzzed files that FFmpeg refuses (see pillow/0*)"},
    {"pillow/timeout-*", Expect::peerWritesNone,
     "fuzzed files that FFmpeg refuses (see pillow/0*)"},
};

const Difference* differenceFor(const std::string& file) {
  for (const Difference& d : kDifferences) {
    const std::string pattern = d.file;
    if (pattern.back() == '*'
            ? file.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0
            : file == pattern)
      return &d;
  }
  return nullptr;
}

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  for (const ManifestRow& row : manifest()) files.push_back(row.at("file"));
  return files;
}

std::uint32_t number(const ManifestRow& row, const char* column) {
  return static_cast<std::uint32_t>(std::stoul(row.at(column), nullptr, 0));
}

bool usesColor64(const ManifestRow& row) {
  return row.at("chunk_types").find("COLOR_64") != std::string::npos;
}

void scaleAsFfmpeg(std::string& bytes) {
  for (char& c : bytes) {
    const auto v = static_cast<unsigned char>(c);
    c = static_cast<char>(v | (v >> 6));
  }
}

// Index of the first differing frame, or -1.
long firstDifferentFrame(const std::string& a, const std::string& b, std::size_t frameBytes,
                         std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i)
    if (a.compare(i * frameBytes, frameBytes, b, i * frameBytes, frameBytes) != 0)
      return static_cast<long>(i);
  return -1;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not found";
  }
  TempFolder out;
};

}  // namespace

TEST(CorpusPeer, CorpusIsPresent) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  EXPECT_FALSE(manifest().empty());
}

TEST(CorpusPeer, EveryTableEntryNamesCorpusFiles) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  for (const Difference& d : kDifferences) {
    bool found = false;
    for (const std::string& file : corpusFiles()) found = found || differenceFor(file) == &d;
    EXPECT_TRUE(found) << d.file << " matches no file of the manifest";
  }
}

TEST_P(CorpusFile, RgbAgreesWithFfmpeg) {
  const std::string& file = GetParam();
  const ManifestRow& row = *manifestRow(file);
  const Difference* difference = differenceFor(file);
  const Expect expect = difference != nullptr ? difference->expect : Expect::same;
  if (difference != nullptr) RecordProperty("expected_difference", difference->reason);
  const std::string why = difference != nullptr ? difference->reason : "no difference expected";

  const std::string rgb = out / "out.rgb";
  // Lifted: a few fuzz repros have headers above the default limit (the
  // hostile-file tests hold the refusal).
  const RunResult ours = runFlic({"convert", "-q", "--max-pixels", "none", corpusPath(file), rgb});
  const std::size_t frameBytes = std::size_t{number(row, "width")} * number(row, "height") * 3;
  const std::uint32_t n = number(row, "frames");

  if (expect == Expect::rejected) {
    EXPECT_EQ(ours.status, 1) << why << "\n" << ours.err;
    EXPECT_NE(ours.err.find(corpusPath(file)), std::string::npos) << ours.err;
    EXPECT_TRUE(listFolder(out.path()).empty());
    return;
  }

  const RunResult peer = ffmpegRgb(corpusPath(file));
  if (expect == Expect::peerWritesNone) {
    EXPECT_TRUE(ours.status == 0 || ours.status == 3) << why << "\n" << ours.err;
    if (ours.status == 3) {
      EXPECT_TRUE(ours.err.find("is damaged") != std::string::npos ||
                  ours.err.find("the file ends") != std::string::npos)
          << ours.err;
    }
    const std::size_t size = fileExists(rgb) ? readFile(rgb).size() : 0;
    EXPECT_EQ(size % frameBytes, 0u) << "a part frame was written";
    EXPECT_LE(size / frameBytes, n);
    EXPECT_EQ(peer.out.size(), 0u)
        << "FFmpeg now writes frames: the table entry is stale (" << why << ")";
    return;
  }

  ASSERT_TRUE(fileExists(rgb)) << ours.err;
  std::string bytes;
  {
    const std::vector<std::uint8_t> read = readFile(rgb);
    bytes.assign(read.begin(), read.end());
  }
  ASSERT_EQ(bytes.size() % frameBytes, 0u);
  const std::size_t written = bytes.size() / frameBytes;
  if (usesColor64(row)) scaleAsFfmpeg(bytes);

  if (expect == Expect::stopsDamaged) {
    EXPECT_EQ(ours.status, 3) << why << "\n" << ours.err;
    // The frame it stopped at, damaged or cut short; a frame 1 cut short is
    // written, as all there is.
    const bool damaged =
        ours.err.find("frame " + std::to_string(written + 1) + " is damaged") != std::string::npos;
    const bool cut =
        ours.err.find("the file ends inside frame " + std::to_string(written + 1)) !=
            std::string::npos ||
        ours.err.find("the file ends before frame " + std::to_string(written + 1)) !=
            std::string::npos ||
        (written == 1 && ours.err.find("the file ends inside frame 1") != std::string::npos);
    EXPECT_TRUE(damaged || cut) << ours.err;
    EXPECT_LT(written, n);
  } else {
    EXPECT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(written, n);
  }
  ASSERT_GE(peer.out.size(), bytes.size()) << "FFmpeg wrote fewer frames: " << peer.err;
  const long differs = firstDifferentFrame(bytes, peer.out, frameBytes, written);
  if (expect == Expect::framesDiffer) {
    EXPECT_NE(differs, -1) << "the frames now agree: the table entry is stale (" << why << ")";
  } else {
    EXPECT_EQ(differs, -1) << file << ": frame " << differs + 1 << " differs from FFmpeg's";
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

// ---- PNG and GIF read back, on files with different chunk mixes ----

namespace {

const char* const kReadBackFiles[] = {
    "brickblaster-eos/TEST.FLC",           // FLC deltas, looped, stamp
    "animator-pro/ANN2.FLI",               // FLI deltas, COLOR_64
    "onyx_anim-ffmpeg-samples/test2.fli",  // a COLOR_64 chunk in every frame
    "pillow/a.fli",                        // palette changes mid-animation, 384 frames
    "c7-prototype/Run.flc",                // unlooped
    "imhex-patterns/flc.hexpat.flc",       // three frames
    "animator-pro/SUN.CEL",                // cel with deltas
};

class CorpusReadBack : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  }
  TempFolder out;
};

}  // namespace

TEST_P(CorpusReadBack, PngAndGifShowTheRgbFrames) {
  const std::string file = corpusPath(GetParam());
  const ManifestRow& row = *manifestRow(GetParam());
  const std::size_t frameBytes = std::size_t{number(row, "width")} * number(row, "height") * 3;
  ASSERT_EQ(runFlic({"convert", "-q", file, out / "all.rgb"}).status, 0);
  const auto frames = splitFrames(readFile(out / "all.rgb"), frameBytes);
  ASSERT_EQ(frames.size(), number(row, "frames"));

  const RunResult png = runFlic({"convert", "-q", file, out / "%d.png"});
  ASSERT_EQ(png.status, 0) << png.err;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const PngImage image = readPng(out / (std::to_string(i + 1) + ".png"));
    EXPECT_EQ(image.colourType, 3);
    EXPECT_TRUE(image.rgb == frames[i]) << "PNG of frame " << i + 1;
  }
  EXPECT_FALSE(fileExists(out / (std::to_string(frames.size() + 1) + ".png")));

  const RunResult gif = runFlic({"convert", "-q", file, out / "anim.gif"});
  ASSERT_EQ(gif.status, 0) << gif.err;
  const Json info = parseJson(runFlic({"info", "--json", file}).out);
  // The header's speed: FLI in 1/70 s, FLC in ms.
  const bool fli = row.at("magic") == "0xAF11";
  expectGifShows(readGif(out / "anim.gif"), expectedGif(frames),
                 ExactDuration{number(row, "speed"), fli ? 70u : 1000u});
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReadBack, ::testing::ValuesIn(kReadBackFiles),
                         [](const auto& p) { return testName(p.param); });

// ---- round the loop ----

namespace {

struct LoopCase {
  const char* file;
  const char* kind;
};

const LoopCase kLoopFiles[] = {
    {"brickblaster-eos/TEST.FLC", "looped"},       // flags 3, a ring frame
    {"c7-prototype/Run.flc", "unlooped"},          // back to frame 1 from its own chunks
    {"animator-pro/L-BULLET.CEL", "oneframe"},     // one frame and a ring frame
    {"pillow/hopper.fli", "oneframewithoutring"},  // one frame, flags 3, no ring frame
};

class CorpusLoop : public ::testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  }
  TempFolder out;
};

}  // namespace

TEST_P(CorpusLoop, TwiceRoundAndOneMoreRepeatsTheFrames) {
  const std::string file = corpusPath(GetParam().file);
  const ManifestRow& row = *manifestRow(GetParam().file);
  const std::uint32_t n = number(row, "frames");
  const std::size_t frameBytes = std::size_t{number(row, "width")} * number(row, "height") * 3;
  ASSERT_EQ(runFlic({"convert", "-q", file, out / "once.rgb"}).status, 0);
  const RunResult r =
      runFlic({"convert", "-q", "--frames", std::to_string(2 * n + 1), file, out / "loop.rgb"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto once = splitFrames(readFile(out / "once.rgb"), frameBytes);
  const auto loop = splitFrames(readFile(out / "loop.rgb"), frameBytes);
  ASSERT_EQ(once.size(), n);
  ASSERT_EQ(loop.size(), 2 * n + 1);
  for (std::uint32_t i = 1; i <= 2 * n + 1; ++i)
    EXPECT_TRUE(loop[i - 1] == once[loopFrame(i, n) - 1]) << "output frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusLoop, ::testing::ValuesIn(kLoopFiles),
                         [](const auto& p) { return std::string(p.param.kind); });

// ---- postage stamps ----

namespace {

std::vector<std::string> stampFiles() {
  std::vector<std::string> files;
  for (const ManifestRow& row : manifest())
    if (row.at("chunk_types").find("PSTAMP") != std::string::npos &&
        differenceFor(row.at("file")) == nullptr)
      files.push_back(row.at("file"));
  return files;
}

class CorpusStamp : public ::testing::TestWithParam<std::string> {
 protected:
  TempFolder out;
};

}  // namespace

TEST_P(CorpusStamp, StampIsWrittenAtItsSizeInTheSixCube) {
  const std::string file = corpusPath(GetParam());
  const Json info = parseJson(runFlic({"info", "--json", file}).out);
  ASSERT_TRUE(info["stamp"].is_array());
  const auto width = static_cast<std::uint32_t>(info["stamp"][0].get<double>());
  const auto height = static_cast<std::uint32_t>(info["stamp"][1].get<double>());

  const RunResult r = runFlic({"convert", "-q", "--stamp", file, out / "stamp.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage png = readPng(out / "stamp.png");
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  ASSERT_EQ(png.palette.size(), 768u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.palette.begin() + 3 * 43, png.palette.begin() + 3 * 44),
            (std::vector<std::uint8_t>{42, 42, 42}));
  EXPECT_EQ(std::vector<std::uint8_t>(png.palette.begin() + 3 * 215, png.palette.begin() + 3 * 216),
            (std::vector<std::uint8_t>{213, 213, 213}));
  // A stamp coded as a picture of its own (FPS_BRUN) is a thumbnail, not
  // one flat colour. (A translated one, FPS_XLAT256, maps the image bytes
  // as they stand when the stamp chunk comes, often before any picture.)
  if (manifestRow(GetParam())->at("chunk_types").find("[stamp 15]") != std::string::npos) {
    EXPECT_NE(std::count(png.pixels.begin(), png.pixels.end(), png.pixels[0]),
              static_cast<std::ptrdiff_t>(png.pixels.size()));
  }

  // The same stamp as raw RGB.
  const RunResult rgb = runFlic({"convert", "-q", "--stamp", "--frames", "1", file, "-"});
  ASSERT_EQ(rgb.status, 0) << rgb.err;
  EXPECT_TRUE(std::vector<std::uint8_t>(rgb.out.begin(), rgb.out.end()) == png.rgb);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusStamp, ::testing::ValuesIn(stampFiles()),
                         [](const auto& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusStamp);

TEST(CorpusStampless, StampFailsWithAMessage) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  TempFolder out;
  const std::string file = corpusPath("onyx_anim-ffmpeg-samples/HWdopple.flc");
  const RunResult r = runFlic({"convert", "--stamp", file, out / "stamp.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(file + " has no postage stamp"), std::string::npos) << r.err;
  EXPECT_TRUE(listFolder(out.path()).empty());
}
