/*
 * Turns a frame number into its start tick with 128-bit integers, capping the result at the 64-bit
 * maximum.
 */
#include "OutputTiming.h"

#include <limits>

std::uint64_t clockTicks(std::uint64_t frame, const FrameDuration& duration,
                         std::uint64_t ticksPerSecond) {
  // floor((2 x frame x num x ticksPerSecond + den) / (2 x den))
  __extension__ using Wide = unsigned __int128;
  // Frame 2 at 1/30 s with 100 ticks: (400 + 30) / 60 gives 7.
  const Wide twice = Wide{frame} * duration.num * ticksPerSecond * 2 + duration.den;
  const Wide ticks = twice / (Wide{duration.den} * 2);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  return ticks > kMost ? kMost : static_cast<std::uint64_t>(ticks);
}
