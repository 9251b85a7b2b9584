/*
 * Draws test pictures of palette indices: a background, then bouncing shaded discs, then a small
 * block of noise. The constructor fixes the sprites' start values and, for one style, a
 * background; render computes everything else from the frame number. No state passes from one
 * frame to the next, so frames can be rendered in any order and come out the same each time.
 */
#include "SyntheticScenes.h"

#include <algorithm>
#include <cstring>

namespace {

// Hashes position and frame into noise that is repeatable from run to run. The unsigned products
// wrap by design.
std::uint32_t mix(std::uint32_t x, std::uint32_t y, std::uint32_t t) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ t * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Position on a path that bounces between 0 and span.
std::int32_t bounce(std::int64_t position, std::int32_t span) {
  if (span <= 0) return 0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(span);
  std::int64_t p = position % period;
  // The remainder of a negative position is negative in C++. With span 10, position -3 becomes 17
  // and folds back to 3; position 13 gives 7.
  if (p < 0) p += period;
  return static_cast<std::int32_t>(p <= span ? p : period - p);
}

std::uint8_t scrollingPixel(std::uint32_t x, std::uint32_t y, std::uint32_t frame) {
  // Gives indices 16 to 79 in blocks 8 wide and 16 high that move left 3 pixels a frame. At x 10,
  // y 20, frame 2 this is 16 + (16 >> 3) + 1 = 19.
  return static_cast<std::uint8_t>(16 + (((x + 3 * frame) >> 3) + (y >> 4)) % 64);
}

}  // namespace

Scene::Scene(SceneStyle sceneStyle, std::uint32_t pictureWidth, std::uint32_t pictureHeight)
    : style(sceneStyle), width(pictureWidth), height(pictureHeight) {
  const std::uint32_t count = std::max<std::uint32_t>(6, width / 200);
  const auto shorter = static_cast<std::int32_t>(std::min(width, height));
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    Sprite s{};
    s.radius = std::max(2, shorter / 12 + n % 4);
    // Spreads the starts evenly: width 640 with 6 sprites gives 53, 160, 266 and so on. These are
    // positions on the bounce path, to which drawSprite adds the radius.
    s.x0 = static_cast<std::int32_t>((width * (2 * i + 1)) / (2 * count));
    s.y0 = static_cast<std::int32_t>((height * (i % 3 * 2 + 1)) / 6);
    s.vx = (n % 2 == 0 ? 1 : -1) * (2 + n % 3);
    s.vy = (n % 3 == 0 ? -1 : 1) * (1 + n % 2);
    // Bases run from 128 to 216 and shading adds at most 7, so discs stay above the background
    // indices, which end at 111.
    s.base = static_cast<std::uint8_t>(128 + 8 * (i % 12));
    sprites.push_back(s);
  }
  if (style == SceneStyle::Sprites) {
    stillBackground.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        stillBackground[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(16 + ((x + y) >> 3) % 96);
  }
}

void Scene::drawSprite(const Sprite& s, std::uint32_t frame, std::uint8_t* out) const {
  const std::int32_t r = s.radius;
  // The path is shortened by the diameter to keep the disc inside the picture. At its far end the
  // centre is at width - r, so dx = r lands one past the row and the test below drops it.
  const std::int32_t cx = r + bounce(s.x0 + static_cast<std::int64_t>(s.vx) * frame,
                                     static_cast<std::int32_t>(width) - 2 * r);
  const std::int32_t cy = r + bounce(s.y0 + static_cast<std::int64_t>(s.vy) * frame,
                                     static_cast<std::int32_t>(height) - 2 * r);
  const std::int32_t r2 = r * r;
  for (std::int32_t dy = -r; dy <= r; ++dy) {
    const std::int32_t y = cy + dy;
    if (y < 0 || y >= static_cast<std::int32_t>(height)) continue;
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      const std::int32_t x = cx + dx;
      // The squared distance also picks the shade: with r = 10 the centre adds 0 and the rim adds
      // 800 / 101 = 7.
      const std::int32_t d2 = dx * dx + dy * dy;
      if (x < 0 || x >= static_cast<std::int32_t>(width) || d2 > r2) continue;
      // Rings of shade: a moving sprite changes its whole disc, not only its edges.
      out[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(s.base + (d2 * 8) / (r2 + 1));
    }
  }
}

// Writes width * height bytes to out. Drawing order matters: later sprites cover earlier ones, and
// the noise covers them all.
void Scene::render(std::uint32_t frame, std::uint8_t* out) const {
  if (style == SceneStyle::Sprites) {
    std::memcpy(out, stillBackground.data(), stillBackground.size());
  } else {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        out[static_cast<std::size_t>(y) * width + x] = scrollingPixel(x, y, frame);
  }
  for (const Sprite& s : sprites) drawSprite(s, frame, out);
  // At 640x480 the noise is a 40x30 block with its corner at x 400, y 60. It takes any index from
  // 0 to 255 and is at least one pixel in size for small pictures.
  const std::uint32_t noiseWidth = std::max<std::uint32_t>(1, width / 16);
  const std::uint32_t noiseHeight = std::max<std::uint32_t>(1, height / 16);
  const std::uint32_t left = width * 5 / 8;
  const std::uint32_t top = height / 8;
  for (std::uint32_t y = top; y < top + noiseHeight && y < height; ++y)
    for (std::uint32_t x = left; x < left + noiseWidth && x < width; ++x)
      out[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(mix(x, y, frame));
}

void makePalette(std::uint32_t shift, std::uint8_t* palette768) {
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Rotates the colours through the indices, wrapping at 256: index 250 with shift 10 gives c =
    // 4 and the colour 4, 12, 251.
    const std::uint32_t c = (i + shift) & 255;
    palette768[3 * i] = static_cast<std::uint8_t>(c);
    palette768[3 * i + 1] = static_cast<std::uint8_t>((c * 3) & 255);
    palette768[3 * i + 2] = static_cast<std::uint8_t>(255 - c);
  }
}
