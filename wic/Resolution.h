// The resolution WIC reports for a FLIC picture, from the header's aspect
// words. They give the width and height of a rectangle of pixels that
// shows square (320 x 200 pictures for a 4:3 screen store 6:5), so a pixel
// is aspectY wide for aspectX tall, and there are aspectX / aspectY as many
// pixels to the inch across as down. Down stays at 96 dpi. Terms of 0, or
// a pixel more than four times as wide as tall or the reverse (fuzzed
// headers), are taken as square.
#pragma once

#include <cstdint>

struct Resolution {
  double dpiX = 96.0;
  double dpiY = 96.0;
};

inline Resolution resolutionOf(std::uint32_t aspectX, std::uint32_t aspectY) {
  const std::uint64_t x = aspectX;
  const std::uint64_t y = aspectY;
  if (x == 0 || y == 0 || x > 4 * y || y > 4 * x) return {};
  return {96.0 * static_cast<double>(x) / static_cast<double>(y), 96.0};
}
