// Files cut short: convert and sheet name the frame the file ends in (or
// before), write only the complete frames before it and exit with 3; a
// frame 1 cut short is still written, as all there is.
#include <gtest/gtest.h>

#include <functional>

#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

struct CutCase {
  const char* name;
  const char* sample;                             // a generated sample, or
  const char* corpus;                             // a corpus file
  std::function<std::size_t(const Bytes&)> keep;  // bytes kept
  std::uint32_t framesBefore;                     // complete frames the output holds
  const char* message;
  bool frame1Cut = false;  // frame 1 itself is cut: written as far as it goes
};

const CutCase kCuts[] = {
    {"BetweenFrames", "anim.flc", nullptr, [](const Bytes& b) { return frameStart(b, 4); }, 3,
     "the file ends before frame 4. "},
    {"InsideAFrameHeader", "anim.flc", nullptr, [](const Bytes& b) { return frameStart(b, 4) + 9; },
     3, "the file ends inside frame 4. "},
    {"AtAChunkBoundary", "anim.flc", nullptr, [](const Bytes& b) { return frameStart(b, 2) + 16; },
     1, "the file ends inside frame 2. "},
    {"InsideAChunkHeader", "anim.fli", nullptr,
     [](const Bytes& b) { return frameStart(b, 6) + 16 + 4; }, 5, "the file ends inside frame 6. "},
    {"InsideChunkData", nullptr, "onyx_anim-ffmpeg-samples/hx33b2.fli",
     [](const Bytes&) { return std::size_t{200000}; }, 53, "the file ends inside frame 54. "},
    {"InsideFrame1", nullptr, "onyx_anim-ffmpeg-samples/hx33b2.fli",
     [](const Bytes&) { return std::size_t{9000}; }, 1,
     "the file ends inside frame 1; {out} holds frame 1 as far as the file goes", true},
};

class Cut : public SampleTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  Bytes whole() const {
    const CutCase& c = GetParam();
    return c.sample != nullptr ? sampleNamed(c.sample).bytes : readFile(corpusPath(c.corpus));
  }
  // A frame's time by the header: FLI speed in 1/70 s, FLC in ms.
  ExactDuration duration() const {
    const CutCase& c = GetParam();
    if (c.sample != nullptr) return exactDuration(sampleNamed(c.sample));
    const ManifestRow& row = *manifestRow(c.corpus);
    return {std::stoul(row.at("speed")), row.at("magic") == "0xAF11" ? 70u : 1000u};
  }
};

std::string withOutput(std::string text, const std::string& output) {
  const std::size_t at = text.find("{out}");
  if (at != std::string::npos) text.replace(at, 5, output);
  return text;
}

}  // namespace

TEST_P(Cut, OutputsHoldTheCompleteFramesAndSaySo) {
  const CutCase& c = GetParam();
  if (c.corpus != nullptr && !corpusPresent()) GTEST_SKIP() << "corpus not found";
  const Bytes bytes = whole();
  const std::string file = out / "cut.flc";
  writeFile(file, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep(bytes))));
  writeFile(out / "whole.flc", bytes);
  const RunResult all = runFlic({"convert", "-q", out / "whole.flc", "-"});
  ASSERT_EQ(all.status, 0) << all.err;
  const Json info = parseJson(runFlic({"info", "--json", file}).out);
  const std::size_t frameBytes =
      std::size_t{info["width"].get<std::uint32_t>()} * info["height"].get<std::uint32_t>() * 3;
  const auto wholeFrames = splitFrames(all.out, frameBytes);

  // Raw RGB, GIF and the contact sheet all stop at the cut.
  for (const char* output : {"a.rgb", "a.gif", "sheet.png"}) {
    const bool sheet = std::string(output) == "sheet.png";
    const RunResult r = runFlic({sheet ? "sheet" : "convert", file, out / output});
    EXPECT_EQ(r.status, 3) << output << ": " << r.err;
    EXPECT_NE(r.err.find(file + ": " + withOutput(c.message, out / output)), std::string::npos)
        << output << ": " << r.err;
    EXPECT_TRUE(fileExists(out / output)) << output;
  }
  const auto frames = splitFrames(readFile(out / "a.rgb"), frameBytes);
  ASSERT_EQ(frames.size(), c.framesBefore);
  for (std::size_t i = 0; i < frames.size(); ++i)  // a cut frame 1 differs, as far as it goes
    EXPECT_EQ(frames[i] == wholeFrames[i], !c.frame1Cut) << "frame " << i + 1;
  expectGifShows(readGif(out / "a.gif"), expectedGif(frames), duration());

  // One PNG of the first frame: written when frame 1 is all there is.
  const RunResult png = runFlic({"convert", "--frame", "1", file, out / "one.png"});
  EXPECT_EQ(png.status, c.frame1Cut ? 3 : 0) << png.err;
  EXPECT_TRUE(fileExists(out / "one.png"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Cut, ::testing::ValuesIn(kCuts),
                         [](const auto& p) { return std::string(p.param.name); });

// The sample whose frame 2 is cut short: only frame 1 is written, and frame
// 2 is named.
TEST_F(SampleTest, CutSampleKeepsOnlyTheWholeFrame) {
  const RunResult r = runFlic({"convert", input("cut-frames.flc"), out / "a.rgb"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find(input("cut-frames.flc") + ": the file ends inside frame 2. " +
                       (out / "a.rgb") + " holds the 1 frame before it"),
            std::string::npos)
      << r.err;
  const Sample& s = sampleNamed("cut-frames.flc");
  const auto frames = splitFrames(readFile(out / "a.rgb"), std::size_t{s.width} * s.height * 3);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0] == s.rgb(1));
}
