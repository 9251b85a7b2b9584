// The exact time one frame shows, as a fraction of a second.
//
// The module answers the delay in whole milliseconds. An FLC file stores
// milliseconds, so that is exact. An FLI file stores ticks of 1/70 s and
// the module answers ticks x 1000 / 70 truncated; the truncation loses
// less than 70/1000 of a tick, so the tick count comes back exactly as
// ceil(ms x 70 / 1000) and the duration is ticks/70 s.
#pragma once

#include <cstdint>
#include <numeric>
#include <string>

struct FrameDuration {
  std::uint64_t num = 0;  // seconds = num / den, reduced; den >= 1
  std::uint64_t den = 1;

  double seconds() const { return static_cast<double>(num) / static_cast<double>(den); }
};

inline FrameDuration reducedDuration(std::uint64_t num, std::uint64_t den) {
  const std::uint64_t divisor = std::gcd(num, den);
  if (divisor > 1) {
    num /= divisor;
    den /= divisor;
  }
  if (num == 0) den = 1;
  return {num, den};
}

// A delay of 0 asks for "as fast as the player can". Every host shows such
// a frame for 1/50 s: the shortest time a GIF viewer honours (2 cs), so a
// file plays at one speed in flic's outputs, the loader and the browser.
inline constexpr FrameDuration kFastestFrame{1, 50};

// How long a frame of the given duration is shown.
inline FrameDuration shownDuration(const FrameDuration& duration) {
  return duration.num == 0 ? kFastestFrame : duration;
}

// compression is the module's Compression text ("FLI PACKBITS" for FLI).
inline FrameDuration frameDurationOf(std::uint32_t delayMs, const std::string& compression) {
  if (compression == "FLI PACKBITS") {
    const std::uint64_t ticks = (std::uint64_t{delayMs} * 70 + 999) / 1000;
    return reducedDuration(ticks, 70);
  }
  return reducedDuration(delayMs, 1000);
}
