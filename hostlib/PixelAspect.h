// The shape of one pixel, from the two aspect words the module answers.
//
// The words give the width and height, in pixels, of a rectangle that looks
// square on the screen the animation was made for: 6:5 for 320 x 200 and
// 640 x 400 on a 4:3 screen, 1:1 for 640 x 480. One pixel is therefore the
// reciprocal, 5 wide to 6 tall there, and a 320 x 200 picture shows at 4:3.
// Every host and output takes the pixel's shape from here.
#pragma once

#include <cstdint>
#include <numeric>
#include <optional>

// Width to height of one pixel (the sample aspect of video containers),
// reduced.
struct PixelAspect {
  std::uint32_t x = 1;
  std::uint32_t y = 1;
};

// The pixel's shape for the header's words aspectX:aspectY; absent when the
// pixel is square: both words equal, or either 0 (not given). A pixel more
// than four times as wide as tall or the reverse (fuzzed or damaged
// headers) is taken as square too.
inline std::optional<PixelAspect> pixelAspectOf(std::uint32_t aspectX, std::uint32_t aspectY) {
  const std::uint64_t wide = aspectY;  // the reciprocal: a square of X by Y pixels
  const std::uint64_t tall = aspectX;
  if (wide == 0 || tall == 0 || wide == tall || wide > 4 * tall || tall > 4 * wide)
    return std::nullopt;
  const std::uint64_t divisor = std::gcd(wide, tall);
  return PixelAspect{static_cast<std::uint32_t>(wide / divisor),
                     static_cast<std::uint32_t>(tall / divisor)};
}

// The whole picture's shape on screen: width x pixel width to height x pixel
// height, reduced; 4:3 for 320 x 200 with pixels 5:6. Square pixels give the
// picture's own width:height; an empty picture gives 0 terms.
struct DisplayAspect {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
};

inline DisplayAspect displayAspectOf(std::uint32_t width, std::uint32_t height,
                                     const std::optional<PixelAspect>& pixel) {
  const PixelAspect p = pixel.value_or(PixelAspect{});
  const std::uint64_t wide = std::uint64_t{width} * p.x;
  const std::uint64_t tall = std::uint64_t{height} * p.y;
  const std::uint64_t divisor = std::gcd(wide, tall);
  if (divisor == 0) return {};
  return {wide / divisor, tall / divisor};
}
