// One FLIC speed for frames of different delays: the common step, each frame
// repeated by its delay over it; exact where the units allow, else rounded
// with the largest error told.
#include <gtest/gtest.h>

#include "tools/convert/EncodeTiming.h"

namespace {

// One schedule to work out: delays in, expected step and repeats out. The name becomes the test's
// suffix, so it must be unique and hold only letters, digits or underscores.
struct Case {
  const char* name;
  // Seconds as numerator and denominator: {3, 20} is 0.15 s, or 150 units at 1000 a second.
  std::vector<FrameDuration> delays;
  std::uint64_t unitsPerSecond;
  // In units, not seconds; 0 when no frame has a delay.
  std::uint64_t step;
  // One entry per delay, in the same order; a zero delay still expects 1, so its frame is shown.
  std::vector<std::uint64_t> repeats;
  bool exact;
};

class Schedule : public ::testing::TestWithParam<Case> {};

TEST_P(Schedule, KeepsEachDelayAsRepeatsOfTheStep) {
  const Case& c = GetParam();
  const FrameSchedule s = scheduleFrames(c.delays, c.unitsPerSecond);
  EXPECT_EQ(s.stepUnits, c.step);
  EXPECT_EQ(s.repeats, c.repeats);
  EXPECT_EQ(s.exact, c.exact);
  // Summed from the expected repeats, so the total is checked independently of the repeats
  // returned.
  std::uint64_t total = 0;
  for (const std::uint64_t r : c.repeats) total += r;
  EXPECT_EQ(s.totalFrames, total);
  // An exact schedule must report an error of precisely zero, hence no tolerance; the size of a
  // rounding error is tested in ScheduleRounding.
  if (c.exact) {
    EXPECT_EQ(s.worstErrorSeconds, 0.0);
  }
}

// The step is the greatest common divisor of the delays in whole units: 100, 250 and 150 ms give
// 50, repeated 2, 5 and 3 times. At 70 units a second, 1/20 s is 3.5, rounded up to 4; beside 7
// that leaves a step of 1. 1/5000 s is 0.2 ms, raised to 1 rather than dropped to 0.
INSTANTIATE_TEST_SUITE_P(Cases, Schedule,
                         ::testing::Values(Case{.name = "GifCentisecondsInMilliseconds",
                                                .delays = {{1, 10}, {1, 4}, {3, 20}},
                                                .unitsPerSecond = 1000,
                                                .step = 50,
                                                .repeats = {2, 5, 3},
                                                .exact = true},
                                           Case{.name = "TenthsInTicks",
                                                .delays = {{1, 10}, {1, 5}},
                                                .unitsPerSecond = 70,
                                                .step = 7,
                                                .repeats = {1, 2},
                                                .exact = true},
                                           Case{.name = "HalfTicksRounded",
                                                .delays = {{1, 20}, {1, 10}},
                                                .unitsPerSecond = 70,
                                                .step = 1,
                                                .repeats = {4, 7},
                                                .exact = false},
                                           Case{.name = "AllZero",
                                                .delays = {{0, 1}, {0, 1}},
                                                .unitsPerSecond = 1000,
                                                .step = 0,
                                                .repeats = {1, 1},
                                                .exact = true},
                                           Case{.name = "UnderAUnitShowsForOne",
                                                .delays = {{1, 5000}},
                                                .unitsPerSecond = 1000,
                                                .step = 1,
                                                .repeats = {1},
                                                .exact = false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ScheduleRounding, TellsTheLargestError) {
  const FrameSchedule s = scheduleFrames({{1, 20}, {1, 30}}, 70);  // 3.5 and 2.33 ticks
  EXPECT_FALSE(s.exact);
  // 3.5 ticks miss a whole tick by 0.5 and 2.33 by 0.33; the larger miss counts, turned into
  // seconds by the 70.
  EXPECT_NEAR(s.worstErrorSeconds, 0.5 / 70, 1e-12);
}

}  // namespace
