/*
 * Reduces a usable pixel aspect to lowest terms: 12:10 becomes 6:5.
 */
#include "OutputTiming.h"

#include <numeric>

std::optional<PixelAspect> pixelAspectOf(const AnimationInfo& about) {
  const std::uint64_t x = about.aspectX;
  const std::uint64_t y = about.aspectY;
  // Exactly 4:1 still passes; 64-bit values keep 4 * y from overflowing.
  if (x == 0 || y == 0 || x == y || x > 4 * y || y > 4 * x) return std::nullopt;
  const std::uint64_t divisor = std::gcd(x, y);
  return PixelAspect{static_cast<std::uint32_t>(x / divisor),
                     static_cast<std::uint32_t>(y / divisor)};
}
