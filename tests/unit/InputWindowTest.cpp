// The chunk input window: the fill at a chunk's start, the top-up rule of
// refill, the forced top-up of a field that does not fit, and the threshold
// the reader gives it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "support/ChunkPayloads.h"

namespace {

// Stream byte i; a run of 251 values, so that a misplaced block shows.
std::uint8_t streamByte(std::size_t i) { return static_cast<std::uint8_t>(i % 251); }

Bytes streamOf(std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; i < size; ++i) out.u8(streamByte(i));
  return out;
}

// The held bytes are the stream's bytes that follow what was consumed.
::testing::AssertionResult holdsStreamFrom(const WindowOver& w, std::size_t from) {
  for (std::uint32_t i = 0; i < w.in.held().size(); ++i)
    if (w.in.held().data()[i] != streamByte(from + i))
      return ::testing::AssertionFailure()
             << "held byte " << i << " is not stream byte " << from + i;
  return ::testing::AssertionSuccess();
}

TEST(InputWindow, ResetFillsFromTheChunkStartAndEndsTheChunkWhenTheStreamRunsShort) {
  WindowOver w(streamOf(100), 200);
  EXPECT_EQ(w.stream.takeCalls(), (Calls{"read(4096)=100"}));
  EXPECT_EQ(w.in.held().data(), w.buffer.data());
  EXPECT_EQ(w.in.held().size(), 100u);
  EXPECT_FALSE(w.in.more());
  EXPECT_TRUE(holdsStreamFrom(w, 0));
  // Nothing more comes for this chunk, however low the window runs.
  w.in.refill();
  w.in.take(100);
  w.in.refill();
  EXPECT_TRUE(w.stream.calls.empty());
  EXPECT_EQ(w.in.held().size(), 0u);
  EXPECT_FALSE(w.in.more());
}

TEST(InputWindow, ResetDiscardsWhatTheLastChunkLeftAndReadsAFullWindow) {
  WindowOver w(streamOf(10000), 200);
  w.in.take(1000);
  w.stream.takeCalls();
  w.in.reset();
  EXPECT_EQ(w.stream.calls, (Calls{"read(4096)=4096"}));
  EXPECT_EQ(w.in.held().data(), w.buffer.data());
  EXPECT_EQ(w.in.held().size(), 4096u);
  EXPECT_TRUE(w.in.more());
  EXPECT_TRUE(holdsStreamFrom(w, 4096));
}

struct RefillCase {
  const char* label;
  std::size_t streamSize;
  std::uint32_t threshold;  // twice the image's stride
  std::uint32_t held;       // avail when refill is called
  Calls calls;
  std::uint32_t availAfter;
  bool moreAfter;
  friend std::ostream& operator<<(std::ostream& os, const RefillCase& c) { return os << c.label; }
};

class Refill : public ::testing::TestWithParam<RefillCase> {};

TEST_P(Refill, TopsUpOnlyAtTwiceTheStrideOrBelow) {
  const RefillCase& c = GetParam();
  WindowOver w(streamOf(c.streamSize), c.threshold);
  ASSERT_TRUE(w.in.more());
  w.in.take(InputWindow::kSize - c.held);
  const std::uint8_t* cursorBefore = w.in.held().data();
  w.stream.takeCalls();
  w.in.refill();
  EXPECT_EQ(w.stream.calls, c.calls);
  EXPECT_EQ(w.in.held().size(), c.availAfter);
  EXPECT_EQ(w.in.more(), c.moreAfter);
  // Without a read nothing moves; after one the rest stands at the start.
  EXPECT_EQ(w.in.held().data(), c.calls.empty() ? cursorBefore : w.buffer.data());
  EXPECT_TRUE(holdsStreamFrom(w, InputWindow::kSize - c.held));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refill,
    ::testing::Values(RefillCase{.label = "moreThanTwiceTheStrideHeld",
                                 .streamSize = 8192,
                                 .threshold = 200,
                                 .held = 201,
                                 .calls = {},
                                 .availAfter = 201,
                                 .moreAfter = true},
                      RefillCase{.label = "exactlyTwiceTheStrideHeld",
                                 .streamSize = 8192,
                                 .threshold = 200,
                                 .held = 200,
                                 .calls = {"read(3896)=3896"},
                                 .availAfter = 4096,
                                 .moreAfter = true},
                      RefillCase{.label = "nothingHeld",
                                 .streamSize = 8192,
                                 .threshold = 200,
                                 .held = 0,
                                 .calls = {"read(4096)=4096"},
                                 .availAfter = 4096,
                                 .moreAfter = true},
                      RefillCase{.label = "streamEndsDuringTheTopUp",
                                 .streamSize = 5000,
                                 .threshold = 200,
                                 .held = 200,
                                 .calls = {"read(3896)=904"},
                                 .availAfter = 1104,
                                 .moreAfter = false},
                      // Exactly one window at the reset and then the end: more stays 1 until
                      // the top-up finds nothing.
                      RefillCase{.label = "exactlyOneWindowThenTheEnd",
                                 .streamSize = 4096,
                                 .threshold = 200,
                                 .held = 100,
                                 .calls = {"read(3996)=0"},
                                 .availAfter = 100,
                                 .moreAfter = false},
                      // Twice the stride is past the window: every refill tops up.
                      RefillCase{.label = "strideOfHalfTheWindow",
                                 .streamSize = 8192,
                                 .threshold = 8192,
                                 .held = 4000,
                                 .calls = {"read(96)=96"},
                                 .availAfter = 4096,
                                 .moreAfter = true}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(InputWindow, RefillAfterTheStreamEndedDoesNothingEvenWhenEmpty) {
  WindowOver w(streamOf(5000), 200);
  w.in.take(4000);
  w.in.refill();  // reads the last 904 bytes, more drops to 0
  ASSERT_FALSE(w.in.more());
  w.in.take(static_cast<std::uint32_t>(w.in.held().size()));
  w.stream.takeCalls();
  w.in.refill();
  EXPECT_TRUE(w.stream.calls.empty());
  EXPECT_EQ(w.in.held().size(), 0u);
}

// A field that needs more than the window holds gets one top-up that reads
// the window full, and only while more is 1.
struct ForcedCase {
  const char* label;
  std::size_t streamSize;
  std::uint32_t consumedFirst;  // taken after the reset
  bool topUpFirst;              // run a refill that exhausts the stream first
  std::uint32_t need;
  Calls calls;
  bool fits;
  std::uint32_t availAfter;
  friend std::ostream& operator<<(std::ostream& os, const ForcedCase& c) { return os << c.label; }
};

class ForcedTopUp : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedTopUp, ReadsTheWindowFullOnceWhileMoreIsOne) {
  const ForcedCase& c = GetParam();
  WindowOver w(streamOf(c.streamSize), 20);
  w.in.take(c.consumedFirst);
  if (c.topUpFirst) w.in.refill();
  const std::size_t at = w.consumed();
  w.stream.takeCalls();
  EXPECT_EQ(w.in.ensure(c.need), c.fits);
  EXPECT_EQ(w.stream.calls, c.calls);
  EXPECT_EQ(w.in.held().size(), c.availAfter);
  EXPECT_TRUE(holdsStreamFrom(w, at));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForcedTopUp,
    ::testing::Values(ForcedCase{.label = "heldAlready",
                                 .streamSize = 8192,
                                 .consumedFirst = 4046,
                                 .topUpFirst = false,
                                 .need = 50,
                                 .calls = {},
                                 .fits = true,
                                 .availAfter = 50},
                      ForcedCase{.label = "oneTopUp",
                                 .streamSize = 8192,
                                 .consumedFirst = 4046,
                                 .topUpFirst = false,
                                 .need = 51,
                                 .calls = {"read(4046)=4046"},
                                 .fits = true,
                                 .availAfter = 4096},
                      ForcedCase{.label = "wholeWindow",
                                 .streamSize = 8192,
                                 .consumedFirst = 1,
                                 .topUpFirst = false,
                                 .need = 4096,
                                 .calls = {"read(1)=1"},
                                 .fits = true,
                                 .availAfter = 4096},
                      ForcedCase{.label = "topUpFallsShort",
                                 .streamSize = 4106,
                                 .consumedFirst = 4091,
                                 .topUpFirst = false,
                                 .need = 100,
                                 .calls = {"read(4091)=10"},
                                 .fits = false,
                                 .availAfter = 15},
                      // The data ended at an earlier read: no further read is tried.
                      ForcedCase{.label = "streamAlreadyEnded",
                                 .streamSize = 4200,
                                 .consumedFirst = 4090,
                                 .topUpFirst = true,
                                 .need = 200,
                                 .calls = {},
                                 .fits = false,
                                 .availAfter = 110},
                      ForcedCase{.label = "moreThanAWindow",
                                 .streamSize = 8192,
                                 .consumedFirst = 0,
                                 .topUpFirst = false,
                                 .need = 4097,
                                 .calls = {},
                                 .fits = false,
                                 .availAfter = 4096}),
    [](const auto& param) { return std::string(param.param.label); });

// The reader's window tops up at twice the image's stride, also while the
// stamp's lines are decoded. Every line is three bytes (count byte, one run
// of the line's width), so the top-up comes at the first line that finds
// twice the stride or fewer bytes held.
struct ThresholdCase {
  const char* label;
  std::uint16_t imageWidth;
  std::uint32_t stampWidth;  // 0: a BYTE_RUN image chunk, else an FPS_BRUN stamp
  const char* topUp;
  friend std::ostream& operator<<(std::ostream& os, const ThresholdCase& c) {
    return os << c.label;
  }
};

class ReaderThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ReaderThreshold, IsTwiceTheImageStride) {
  const ThresholdCase& c = GetParam();
  constexpr std::uint32_t kLines = 1500;
  const bool stamp = c.stampWidth != 0;
  const std::uint32_t lineWidth = stamp ? c.stampWidth : c.imageWidth;
  Bytes payload = stamp ? stampHead(kLines, c.stampWidth, FPS_BRUN) : Bytes();
  for (std::uint32_t line = 0; line < kLines; ++line)
    payload.append(brunLine({brunRun(static_cast<std::int32_t>(lineWidth), line % 251)}));
  const std::uint16_t height = stamp ? 2 : static_cast<std::uint16_t>(kLines);
  OpenReader r(oneFrameFile({.width = c.imageWidth, .height = height},
                            {chunk(stamp ? PSTAMP : BYTE_RUN, payload)}));
  ASSERT_EQ(r.opened, 1);
  const std::string rest = std::to_string(payload.size() - InputWindow::kSize);
  EXPECT_EQ(r.reads(), (Calls{"read(128)=128", "read(16)=16", "read(6)=6", "read(4096)=4096",
                              std::string(c.topUp) + "=" + rest}));
  if (stamp) {
    ASSERT_TRUE(r.selectStamp());
  }
  const std::vector<std::uint8_t> rows = r.rows(kLines, lineWidth);
  for (std::uint32_t line = 0; line < kLines; ++line)
    ASSERT_EQ(rows[std::size_t{line} * lineWidth + lineWidth - 1], line % 251) << "line " << line;
}

// Image lines start with 4096 - 3k bytes held, stamp lines (behind the 12
// leading bytes) with 4084 - 3k.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderThreshold,
                         ::testing::Values(ThresholdCase{.label = "image100",
                                                         .imageWidth = 100,
                                                         .stampWidth = 0,
                                                         .topUp = "read(3897)"},  // 199 held
                                           ThresholdCase{.label = "image10",
                                                         .imageWidth = 10,
                                                         .stampWidth = 0,
                                                         .topUp = "read(4077)"},  // 19 held
                                           // Twice the stamp's width would top up at 199 and 19.
                                           ThresholdCase{.label = "wideStampOnNarrowImage",
                                                         .imageWidth = 10,
                                                         .stampWidth = 100,
                                                         .topUp = "read(4077)"},
                                           ThresholdCase{.label = "narrowStampOnWideImage",
                                                         .imageWidth = 100,
                                                         .stampWidth = 10,
                                                         .topUp = "read(3897)"}),
                         [](const auto& param) { return std::string(param.param.label); });

}  // namespace
