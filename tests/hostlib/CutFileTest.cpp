// The end-of-file signal of HostStream, through the playback policy over the real
// module: it never fires while a whole file plays (round to frame 1 again),
// and it fires at the very frame a cut falls in, wherever in that frame the
// cut falls: inside its header, at a chunk boundary, inside a chunk's header
// or its data; "before the frame" when the cut falls between frames.
#include <gtest/gtest.h>

#include <memory>

#include "corpus/CorpusSupport.h"
#include "e2e/SampleFiles.h"
#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/PlaybackPolicy.h"

namespace {

using Cut = HostStream::Cut;

const ModuleLoader& module() {
  static const ModuleLoader loaded(FLIC_MODULE_FILE);
  return loaded;
}

// Without decode limits: the corpus's fuzz repros have headers above them.
// Null when the file cannot be opened.
std::unique_ptr<Playback> open(const Bytes& bytes) {
  DecodeLimits none;
  none.picturePixels = none.totalPixels = DecodeLimits::kUnlimited;
  auto playback = std::make_unique<Playback>(std::make_unique<ByteStream>(bytes), none);
  if (!playback->open(module().newAnalyzer()).ok()) return nullptr;
  return playback;
}

// The cut a stop tells.
Cut cutOf(const PlaybackStatus& stop) {
  switch (stop.reason) {
    case PlaybackReason::endsBeforeFrame:
      return Cut::beforeFrame;
    case PlaybackReason::endsInsideFrame:
      return Cut::insideFrame;
    default:
      break;
  }
  return Cut::none;
}

// Frame k (1-based) of a file as the test walks it, without the module.
struct FrameLayout {
  std::uint64_t start = 0;
  std::uint64_t end = 0;              // by the frame's size
  std::vector<std::uint64_t> chunks;  // where each chunk starts
  std::vector<std::uint32_t> chunkSizes;
};

std::vector<FrameLayout> framesOf(const Bytes& b) {
  const corpus::Layout layout = corpus::describe(b);
  std::vector<FrameLayout> frames;
  std::uint64_t at = layout.frame1Offset;
  for (std::uint32_t k = 0; k < layout.frameCount && at + 16 <= b.size(); ++k) {
    FrameLayout f;
    f.start = at;
    f.end = at + dword(b, at);
    std::uint64_t c = at + 16;
    for (std::uint32_t i = 0, n = word(b, at + 6); i < n && c + 6 <= f.end; ++i) {
      const std::uint32_t size = dword(b, c);
      f.chunks.push_back(c);
      f.chunkSizes.push_back(size);
      if (size < 6) break;
      c += size;
    }
    frames.push_back(f);
    if (f.end <= at) break;
    at = f.end;
  }
  return frames;
}

// Plays the whole file once, round to frame 1, and answers the first decode
// that reports a cut: 0 for none, k for frame k's decode.
std::uint32_t firstCutWhilePlaying(const Bytes& bytes, Cut* kind = nullptr) {
  const std::unique_ptr<Playback> playback = open(bytes);
  if (!playback) return 0;  // cannot open: nothing decoded
  const auto report = [&](const PlaybackStatus& stop, std::uint32_t frame) {
    if (kind != nullptr) *kind = cutOf(stop);
    return frame;
  };
  if (cutOf(playback->firstFrame()) != Cut::none) return report(playback->firstFrame(), 1);
  const std::uint32_t frames = playback->info().frames;
  for (std::uint32_t i = 1; i <= frames; ++i) {
    const PlaybackStatus stop = playback->step();
    if (cutOf(stop) != Cut::none) return report(stop, stop.frame == 1 ? frames + 1 : stop.frame);
    if (!stop.ok()) break;
  }
  return 0;
}

// Every file that is whole: the generated samples, the example, and the
// corpus files the manifest finds no fault in.
struct WholeFile {
  std::string name;
  Bytes bytes;
};

std::vector<WholeFile> wholeFiles() {
  std::vector<WholeFile> files;
  for (const Sample& s : samples())
    if (!s.frames.empty() && s.name != "cut-frames.flc" && s.name != "damaged.flc")
      files.push_back({s.name, s.bytes});
  Bytes example;
  if (corpus::readFile(FLIC_EXAMPLE_FILE, example)) files.push_back({"bouncing.flc", example});
  if (corpus::manifestPresent())
    for (const corpus::ManifestRow& row : corpus::readManifest()) {
      Bytes bytes;
      if (row.get("structure_anomalies") == "-" &&
          corpus::readFile(corpus::folder() + "/" + row.file(), bytes))
        files.push_back({row.file(), bytes});
    }
  return files;
}

const std::vector<WholeFile>& whole() {
  static const std::vector<WholeFile> files = wholeFiles();
  return files;
}

}  // namespace

TEST(WholeFiles, NeverReportACut) {
  ASSERT_GE(whole().size(), 8u);  // 7 samples and the example
  if (corpus::manifestPresent()) {
    ASSERT_GT(whole().size(), 8u) << "no whole corpus file";
  }
  for (const WholeFile& file : whole())
    EXPECT_EQ(firstCutWhilePlaying(file.bytes), 0u) << file.name;
}

namespace {

// The first frame whose header or chunks (as many as its header counts) run
// past the end of the file, found by walking the bytes; 0 when none does.
std::uint32_t firstFrameCutByTheEnd(const Bytes& b) {
  const corpus::Layout layout = corpus::describe(b);
  std::uint64_t at = layout.frame1Offset;
  for (std::uint32_t k = 1; k <= layout.frameCount; ++k) {
    if (at + 16 > b.size()) return k;
    std::uint64_t c = at + 16;
    for (std::uint32_t i = 0, n = word(b, at + 6); i < n; ++i) {
      if (c + 6 > b.size()) return k;
      const std::uint32_t size = dword(b, c);
      if (c + size > b.size()) return k;
      if (size < 6) break;
      c += size;
    }
    const std::uint32_t size = dword(b, at);
    if (size == 0) break;
    at += size;
  }
  return 0;
}

}  // namespace

// Corpus files that the manifest finds cut short report the frame the
// bytes show cut, and no other (a frame that only lacks padding behind
// its chunks is whole).
TEST(CorpusFilesCutShort, ReportTheFrameCut) {
  if (!corpus::manifestPresent()) GTEST_SKIP() << "corpus not found";
  std::size_t cut = 0;
  for (const corpus::ManifestRow& row : corpus::readManifest()) {
    if (row.get("structure_anomalies").find("trunc_FRAME") == std::string::npos) continue;
    Bytes bytes;
    ASSERT_TRUE(corpus::readFile(corpus::folder() + "/" + row.file(), bytes));
    const std::uint32_t expected = firstFrameCutByTheEnd(bytes);
    if (expected != 0) ++cut;
    EXPECT_EQ(firstCutWhilePlaying(bytes), expected) << row.file();
  }
  EXPECT_GT(cut, 0u);
}

namespace {

struct CutPoint {
  std::uint32_t frame;   // the frame the cut falls in (or before)
  std::uint64_t length;  // bytes kept
  Cut expected;
  const char* where;
};

// The interesting cuts in frame k: before it, inside its header, at each
// chunk boundary, inside each chunk header, inside each chunk's data.
std::vector<CutPoint> cutsIn(const std::vector<FrameLayout>& frames, std::uint32_t k) {
  const FrameLayout& f = frames[k - 1];
  std::vector<CutPoint> cuts{{k, f.start, Cut::beforeFrame, "before the frame"},
                             {k, f.start + 7, Cut::insideFrame, "inside the frame header"}};
  for (std::size_t i = 0; i < f.chunks.size(); ++i) {
    cuts.push_back({k, f.chunks[i], Cut::insideFrame, "at a chunk boundary"});
    cuts.push_back({k, f.chunks[i] + 3, Cut::insideFrame, "inside a chunk header"});
    if (f.chunkSizes[i] >= 8)
      cuts.push_back({k, f.chunks[i] + 6 + (f.chunkSizes[i] - 6) / 2, Cut::insideFrame,
                      "inside a chunk's data"});
  }
  return cuts;
}

class CutAnywhere : public ::testing::TestWithParam<std::string> {};

Bytes bytesOf(const std::string& name) {
  for (const WholeFile& file : whole())
    if (file.name == name) return file.bytes;
  return {};
}

}  // namespace

// In frames 1, 2, the middle one and the last of each file.
TEST_P(CutAnywhere, IsReportedAtTheFrameItFallsIn) {
  const Bytes bytes = bytesOf(GetParam());
  if (bytes.empty()) GTEST_SKIP() << GetParam() << " not found";
  const std::vector<FrameLayout> frames = framesOf(bytes);
  ASSERT_FALSE(frames.empty());
  const auto n = static_cast<std::uint32_t>(frames.size());
  std::size_t tried = 0;
  for (const std::uint32_t k : {1u, 2u, (n + 1) / 2, n}) {
    if (k < 1 || k > n) continue;
    for (const CutPoint& cut : cutsIn(frames, k)) {
      if (cut.length < 128 || cut.length >= bytes.size()) continue;
      ++tried;
      const Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut.length));
      Cut kind = Cut::none;
      EXPECT_EQ(firstCutWhilePlaying(head, &kind), k)
          << GetParam() << " cut " << cut.where << " of frame " << k << " at " << cut.length;
      EXPECT_EQ(kind, cut.expected)
          << GetParam() << " cut " << cut.where << " of frame " << k << " at " << cut.length;
    }
  }
  EXPECT_GE(tried, 4u);  // the file has frames to cut in
}

INSTANTIATE_TEST_SUITE_P(Files, CutAnywhere,
                         ::testing::Values("anim.flc", "anim.fli", "stamp.flc", "looped.flc",
                                           "bouncing.flc", "onyx_anim-ffmpeg-samples/hx33b2.fli",
                                           "onyx_anim-ffmpeg-samples/test2.fli",
                                           "animator-pro/SUN.CEL", "c7-prototype/Run.flc",
                                           "pillow/2422.flc"),
                         [](const auto& p) { return corpus::caseName(p.param); });
