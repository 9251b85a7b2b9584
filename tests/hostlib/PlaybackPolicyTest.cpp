// The playback policy over the real module, on small generated files: what
// open() refuses, what playable() refuses once open, where step() stops
// (and that it stays stopped), each with its reason, figures and words.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/PlaybackPolicy.h"
#include "support/FlicBuilder.h"

namespace {

using File = std::vector<std::uint8_t>;
using R = PlaybackReason;

const ModuleLoader& module() {
  static const ModuleLoader loaded(FLIC_MODULE_FILE);
  return loaded;
}

constexpr std::uint16_t kBlack = 13;  // a whole-picture chunk with no payload

// A frame that clears the picture: 16 + 6 bytes.
Bytes blackFrame(std::uint16_t type = 0xF1FA) { return frame({chunk(kBlack)}, {.type = type}); }

constexpr std::size_t kFrameBytes = 22;
// Where frame k (1-based) of a file of black frames starts.
constexpr std::size_t frameStart(std::size_t k) { return 128 + (k - 1) * kFrameBytes; }

// Three black frames of 4 x 2; frame `damaged` (0: none) with a type word
// that is not the frame type, which the reader refuses.
File threeFrames(std::uint32_t damaged = 0) {
  std::vector<Bytes> frames;
  for (std::uint32_t k = 1; k <= 3; ++k)
    frames.push_back(blackFrame(k == damaged ? 0x1234 : 0xF1FA));
  return flicFile({.frames = 3, .width = 4, .height = 2}, frames);
}

File cutTo(File bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

DecodeLimits limitsOf(std::uint64_t picture, std::uint64_t total) {
  DecodeLimits limits;
  limits.picturePixels = picture;
  limits.totalPixels = total;
  limits.pictureAdvice = "; --picture lifts it";
  limits.totalAdvice = "; --total lifts it";
  return limits;
}

// A status expected: its reason, frame, sizes and words.
struct Expected {
  PlaybackReason reason = R::none;
  std::uint32_t frame = 0;
  std::string text;
};

void expectStatus(const PlaybackStatus& got, const Expected& want, const std::string& where) {
  EXPECT_EQ(got.reason, want.reason) << where << ": " << playbackText(got);
  EXPECT_EQ(got.frame, want.frame) << where;
  if (!want.text.empty()) {
    EXPECT_EQ(playbackText(got), want.text) << where;
  }
}

// ---------------------------------------------------------------------------
// Opening, and whether the opened file plays from frame 1.

struct OpenCase {
  const char* label;
  File bytes;
  DecodeLimits limits = {};
  Expected opened;    // open()'s answer
  Expected playable;  // playable(), once open
  Expected frame1;    // firstFrame(), once open
  bool noAnalyzer = false;
};

std::vector<OpenCase> openCases() {
  const File whole = threeFrames();
  return {
      {.label = "whole", .bytes = whole},
      {.label = "not_flic",
       .bytes = flicFile({.magic = 0x0012}, {blackFrame()}),
       .opened = {R::notFlic, 0, "not a FLIC file (the reader module does not recognise it)"}},
      {.label = "no_analyzer",
       .bytes = whole,
       .opened = {R::noAnalyzer, 0, "the reader module made no analyzer"},
       .noAnalyzer = true},
      {.label = "header_cut_short",
       .bytes = cutTo(whole, 60),
       .opened = {R::openRefused, 0,
                  "the reader module cannot open it (the file header is incomplete, or the "
                  "image is too large)"}},
      {.label = "image_over_the_picture_limit",
       .bytes = flicFile({.frames = 1, .width = 100, .height = 100}, {blackFrame()}),
       .limits = limitsOf(9999, DecodeLimits::kUnlimited),
       .opened = {R::imageTooLarge, 0,
                  "the image of 100 x 100 pixels (10,000) is too large (the limit is 9,999 pixels "
                  "a picture); --picture lifts it"}},
      {.label = "one_frame_over_the_run_limit",
       .bytes = flicFile({.frames = 1, .width = 100, .height = 100}, {blackFrame()}),
       .limits = limitsOf(DecodeLimits::kUnlimited, 9999),
       .opened = {R::runTooLarge, 0,
                  "the run would decode 1 frame of 100 x 100 (10,000 pixels), past its limit of "
                  "9,999; --total lifts it"}},
      {.label = "empty_image",
       .bytes = flicFile({.frames = 1, .width = 0, .height = 2}, {blackFrame()}),
       .playable = {R::emptyImage, 0, "the image is empty (0 x 2 in the file header)"}},
      {.label = "no_frames",
       .bytes = flicFile({.frames = 0}, {blackFrame()}),
       .playable = {R::noFrames, 0, "the file header gives 0 frames"}},
      // The header is checked before frame 1: an empty image with no frame
      // is empty first.
      {.label = "empty_image_before_no_frames",
       .bytes = flicFile({.frames = 0, .width = 4, .height = 0}, {}),
       .playable = {R::emptyImage, 0, "the image is empty (4 x 0 in the file header)"},
       .frame1 = {R::endsBeforeFrame, 1}},
      {.label = "ends_before_frame_1",
       .bytes = cutTo(whole, 128),
       .playable = {R::endsBeforeFrame, 1, "the file ends before frame 1"},
       .frame1 = {R::endsBeforeFrame, 1}},
      {.label = "frame_1_damaged",
       .bytes = threeFrames(1),
       .playable = {R::frameDamaged, 1, "frame 1 is damaged"},
       .frame1 = {R::frameDamaged, 1}},
      // Cut inside frame 1's chunk header: the reader decodes what stands,
      // so frame 1 plays as far as the file goes, and is the stop.
      {.label = "ends_inside_frame_1",
       .bytes = cutTo(whole, frameStart(1) + 16 + 3),
       .frame1 = {R::endsInsideFrame, 1, "the file ends inside frame 1"}},
      // Cut inside frame 1's own header: nothing of it stands.
      {.label = "ends_inside_frame_1s_header",
       .bytes = cutTo(whole, frameStart(1) + 8),
       .playable = {R::endsInsideFrame, 1, "the file ends inside frame 1"},
       .frame1 = {R::endsInsideFrame, 1}},
  };
}

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

class PlaybackOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(PlaybackOpen, RefusesWithItsReasonAndWords) {
  const OpenCase& c = GetParam();
  Playback playback(std::make_unique<ByteStream>(c.bytes), c.limits);
  const PlaybackStatus opened = playback.open(c.noAnalyzer ? nullptr : module().newAnalyzer());
  expectStatus(opened, c.opened, "open");
  if (!opened.ok()) return;
  expectStatus(playback.playable(), c.playable, "playable");
  expectStatus(playback.firstFrame(), c.frame1, "frame 1");
  EXPECT_EQ(playback.firstFrameCut(), c.frame1.reason == R::endsInsideFrame);
  // Frame 1's stop is every step's answer: nothing after it is decoded.
  if (c.frame1.reason != R::none && playback.info().frames != 0) {
    expectStatus(playback.step(), c.frame1, "the step after frame 1");
    expectStatus(playback.stopped(), c.frame1, "stopped");
    EXPECT_EQ(playback.frameNumber(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackOpen, testing::ValuesIn(openCases()),
                         [](const testing::TestParamInfo<OpenCase>& p) { return p.param.label; });

// ---------------------------------------------------------------------------
// Stepping: where a walk over the frames stops.

struct StepCase {
  const char* label;
  File bytes;
  DecodeLimits limits = {};
  std::uint32_t whole;  // steps that bring a whole frame before the stop
  Expected stop;        // none: the walk goes round to frame 1 and on
};

std::vector<StepCase> stepCases() {
  const File whole = threeFrames();
  return {
      {.label = "whole", .bytes = whole, .whole = 6},
      {.label = "ends_before_frame_3",
       .bytes = cutTo(whole, frameStart(3)),
       .whole = 1,
       .stop = {R::endsBeforeFrame, 3, "the file ends before frame 3"}},
      {.label = "ends_inside_frame_2s_header",
       .bytes = cutTo(whole, frameStart(2) + 9),
       .whole = 0,
       .stop = {R::endsInsideFrame, 2, "the file ends inside frame 2"}},
      {.label = "ends_inside_frame_3s_chunk",
       .bytes = cutTo(whole, frameStart(3) + 16 + 4),
       .whole = 1,
       .stop = {R::endsInsideFrame, 3, "the file ends inside frame 3"}},
      {.label = "frame_2_damaged",
       .bytes = threeFrames(2),
       .whole = 0,
       .stop = {R::frameDamaged, 2, "frame 2 is damaged"}},
      // Frame 1 and 2 fit in 16 pixels; frame 3 would pass them (nothing
      // decoded), and the next step tries again.
      {.label = "run_over_its_limit",
       .bytes = whole,
       .limits = limitsOf(DecodeLimits::kUnlimited, 16),
       .whole = 1,
       .stop = {R::runTooLarge, 0,
                "the run would decode 3 frames of 4 x 2 (24 pixels), past its limit of 16; "
                "--total lifts it"}},
  };
}

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.label; }

class PlaybackStep : public testing::TestWithParam<StepCase> {};

TEST_P(PlaybackStep, StopsAtTheFrameAndStaysStopped) {
  const StepCase& c = GetParam();
  Playback playback(std::make_unique<ByteStream>(c.bytes), c.limits);
  ASSERT_TRUE(playback.open(module().newAnalyzer()).ok());
  ASSERT_TRUE(playback.playable().ok());
  std::uint32_t expectedFrame = 1;
  for (std::uint32_t i = 0; i < c.whole; ++i) {
    expectedFrame = expectedFrame % 3 + 1;
    ASSERT_TRUE(playback.step().ok()) << "step " << i + 1;
    EXPECT_EQ(playback.frameNumber(), expectedFrame);
  }
  if (c.stop.reason == R::none) return;
  for (int again = 0; again < 2; ++again) {
    expectStatus(playback.step(), c.stop, "the stop, time " + std::to_string(again + 1));
    EXPECT_EQ(playback.frameNumber(), expectedFrame) << "the frame before it is held";
  }
  // A frame stop is kept; a limit decodes nothing, so nothing is stopped.
  expectStatus(playback.stopped(), c.stop.reason == R::runTooLarge ? Expected{} : c.stop,
               "stopped");
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackStep, testing::ValuesIn(stepCases()),
                         [](const testing::TestParamInfo<StepCase>& p) { return p.param.label; });

// A run that knows its length is refused before it decodes any of it.
TEST(PlaybackSteps, ARunPastItsLimitIsRefusedBeforehand) {
  Playback playback(std::make_unique<ByteStream>(threeFrames()),
                    limitsOf(DecodeLimits::kUnlimited, 24));
  ASSERT_TRUE(playback.open(module().newAnalyzer()).ok());
  EXPECT_TRUE(playback.expectSteps(2).ok());
  expectStatus(playback.expectSteps(3),
               {R::runTooLarge, 0,
                "the run would decode 4 frames of 4 x 2 (32 pixels), past its limit of 24; "
                "--total lifts it"},
               "expectSteps");
  EXPECT_EQ(playback.pixelsDecoded(), 8u);
}

// ---------------------------------------------------------------------------
// The table of words, for the reasons whose figures the files above do not
// reach, and the words without figures that the C library gives.

struct TextCase {
  const char* label;
  std::function<PlaybackStatus()> status;
  const char* text;
  const char* words;
};

PlaybackStatus statusOf(PlaybackReason reason, std::uint32_t frame = 0,
                        const std::string& detail = {}) {
  PlaybackStatus s;
  s.reason = reason;
  s.frame = frame;
  s.detail = detail;
  return s;
}

TEST(PlaybackWords, EachReasonHasItsText) {
  const std::vector<TextCase> cases = {
      {"ring_frame_damaged", [] { return statusOf(R::frameDamaged, kRingFrame); },
       "the ring frame is damaged", "a frame is damaged"},
      {"ends_inside_the_ring_frame", [] { return statusOf(R::endsInsideFrame, kRingFrame); },
       "the file ends inside the ring frame", "the file ends inside a frame"},
      {"ends_before_the_ring_frame", [] { return statusOf(R::endsBeforeFrame, kRingFrame); },
       "the file ends before the ring frame", "the file ends before a frame"},
      {"frame_54", [] { return statusOf(R::endsInsideFrame, 54); }, "the file ends inside frame 54",
       "the file ends inside a frame"},
      {"unanswered", [] { return statusOf(R::unanswered, 0, "frame delay"); },
       "the reader module does not answer the frame delay attribute",
       "the reader module leaves an attribute unanswered"},
      {"read_error", [] { return statusOf(R::readError, 0, "Input/output error"); },
       "read error: Input/output error", "read error"},
      {"row_refused", [] { return statusOf(R::rowRefused, 7); }, "the reader module refuses row 7",
       "the reader module refuses a row"},
      {"no_colour_map", [] { return statusOf(R::noColourMap); },
       "the reader module gives no colour map", "the reader module gives no colour map"},
      {"no_reader", [] { return statusOf(R::noReader); }, "the reader module made no reader",
       "the reader module made no reader"},
      {"stamp_too_large",
       [] {
         PlaybackStatus s = statusOf(R::stampTooLarge, 0, "; --max-pixels N lifts it");
         s.width = 320;
         s.height = 200;
         s.limit = 1000;
         return s;
       },
       "the postage stamp of 320 x 200 pixels (64,000) is too large (the limit is 1,000 pixels a "
       "picture); --max-pixels N lifts it",
       "the image is larger than the decoder's limits"},
      {"open_refused", [] { return statusOf(R::openRefused); },
       "the reader module cannot open it (the file header is incomplete, or the image is too "
       "large)",
       "the file header is incomplete, or the image is too large"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    const PlaybackStatus s = c.status();
    EXPECT_EQ(playbackText(s), c.text);
    EXPECT_STREQ(playbackWords(s.reason), c.words);
  }
}

// frameStop: the cut decides before a refusal (a frame the file cuts short
// is reported so, whatever the reader made of it).
TEST(PlaybackWords, TheCutTellsTheStopBeforeTheRefusal) {
  const struct {
    HostStream::Cut cut;
    bool refused;
    PlaybackReason reason;
  } cases[] = {
      {HostStream::Cut::none, false, R::none},
      {HostStream::Cut::none, true, R::frameDamaged},
      {HostStream::Cut::insideFrame, false, R::endsInsideFrame},
      {HostStream::Cut::insideFrame, true, R::endsInsideFrame},
      {HostStream::Cut::beforeFrame, true, R::endsBeforeFrame},
  };
  for (const auto& c : cases) {
    const PlaybackStatus s = frameStop(5, c.cut, c.refused);
    EXPECT_EQ(s.reason, c.reason) << static_cast<int>(c.cut) << " " << c.refused;
    EXPECT_EQ(s.frame, c.reason == R::none ? 0u : 5u);
    EXPECT_EQ(s.atFrame(), c.reason != R::none);
  }
}

}  // namespace
