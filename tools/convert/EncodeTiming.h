// One FLIC speed for frames of different delays: the common step of all the
// delays, each frame repeated as often as its delay holds the step. Exact
// when every delay is a whole number of the file's units (milliseconds in
// FLC, 1/70 s in FLI); otherwise each delay is rounded to the nearest unit
// (at least one) first.
#pragma once

#include <cstdint>
#include <vector>

#include "hostlib/FrameDuration.h"

struct FrameSchedule {
  std::uint64_t stepUnits = 0;         // the speed, in units
  std::vector<std::uint64_t> repeats;  // per input frame
  bool exact = true;
  double worstErrorSeconds = 0;  // the most any one frame is off
  std::uint64_t totalFrames = 0;
};

FrameSchedule scheduleFrames(const std::vector<FrameDuration>& delays,
                             std::uint64_t unitsPerSecond);
