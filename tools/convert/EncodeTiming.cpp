/*
 * Converts each delay to whole units, takes their greatest common divisor as the step and counts
 * the steps in each delay: 20 and 30 units give step 10, repeats 2 and 3.
 */
#include "EncodeTiming.h"

#include <cmath>
#include <numeric>

namespace {
__extension__ typedef unsigned __int128 Wide;  // num x units without overflow
}  // namespace

FrameSchedule scheduleFrames(const std::vector<FrameDuration>& delays,
                             std::uint64_t unitsPerSecond) {
  FrameSchedule out;
  std::vector<std::uint64_t> units;
  for (const FrameDuration& d : delays) {
    const Wide scaled = static_cast<Wide>(d.num) * unitsPerSecond;
    std::uint64_t u = static_cast<std::uint64_t>(scaled / d.den);
    if (scaled % d.den != 0) {
      out.exact = false;
      // Halves round up: 1/25 s at 70 units a second is 2.8, so 3 units.
      if (2 * (scaled % d.den) >= d.den) ++u;
      if (u == 0) u = 1;
      const double off =
          std::fabs(static_cast<double>(u) / static_cast<double>(unitsPerSecond) - d.seconds());
      out.worstErrorSeconds = std::max(out.worstErrorSeconds, off);
    }
    units.push_back(u);
  }
  std::uint64_t step = 0;
  // gcd(0, u) is u, so the first delay starts the step.
  for (const std::uint64_t u : units) step = std::gcd(step, u);
  out.stepUnits = step;
  for (const std::uint64_t u : units) {
    // The step is 0 only when there is no delay above 0 units; each frame then shows once.
    const std::uint64_t r = step == 0 ? 1 : u / step;
    out.repeats.push_back(r);
    out.totalFrames += r;
  }
  return out;
}
