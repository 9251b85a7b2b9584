/*
 * Shrinks a picture to fit 100 by 63 if it is larger, maps the sampled pixels to six-cube indices,
 * and wraps the result as three header words and one sub-chunk. The payload step builds the stamp
 * first, then encodes those pixels as a plain copy and as runs, and keeps the shorter. The
 * translation table is made from the palette alone, so it is considered last and only for an
 * unscaled stamp.
 */
#include "encode/PostageStamp.h"

#include <cstdlib>

namespace flic::encode {

namespace {

constexpr std::uint32_t kStampWidth = 100;
constexpr std::uint32_t kStampHeight = 63;

// The six-cube level (0 to 5, level i showing 256 i / 6) nearest to c.
std::uint32_t cubeLevel(std::uint8_t c) {
  // The levels are 0, 42, 85, 128, 170 and 213. The strict comparison leaves a tie at the lower
  // level: 21 is equally far from 0 and 42 and stays at level 0.
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < 6; ++i)
    if (std::abs(static_cast<int>(256 * i / 6) - c) <
        std::abs(static_cast<int>(256 * best / 6) - c))
      best = i;
  return best;
}

std::uint8_t cubeIndex(const std::uint8_t* rgb) {
  return static_cast<std::uint8_t>(36 * cubeLevel(rgb[0]) + 6 * cubeLevel(rgb[1]) +
                                   cubeLevel(rgb[2]));
}

void putSubChunk(Bytes& out, std::uint16_t type, const Bytes& data) {
  // The size counts its own four bytes and the type's two, so a 256-byte table gives 262.
  putDword(out, static_cast<std::uint32_t>(6 + data.size()));
  putWord(out, type);
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

Stamp makeStamp(const std::uint8_t* pixels, const std::uint8_t* palette, std::uint32_t width,
                std::uint32_t height) {
  Stamp stamp;
  stamp.width = width;
  stamp.height = height;
  if (width > kStampWidth || height > kStampHeight) {
    // Fit the longer side, keep the proportions, never below one pixel.
    if (std::uint64_t{width} * kStampHeight >= std::uint64_t{height} * kStampWidth) {
      // A 320 by 200 picture comes here, as 320 * 63 = 20160 is at least 200 * 100 = 20000, and
      // becomes 100 by 62.
      stamp.width = kStampWidth;
      stamp.height = static_cast<std::uint32_t>(std::uint64_t{height} * kStampWidth / width);
    } else {
      stamp.height = kStampHeight;
      stamp.width = static_cast<std::uint32_t>(std::uint64_t{width} * kStampHeight / height);
    }
    if (stamp.width == 0) stamp.width = 1;
    if (stamp.height == 0) stamp.height = 1;
  }
  stamp.pixels.resize(std::size_t{stamp.width} * stamp.height);
  for (std::uint32_t y = 0; y < stamp.height; ++y) {
    // Samples at the centre of the stamp row: for 200 rows shrunk to 62, y = 0 reads row 200 / 124
    // = 1. As 2y + 1 is below twice the stamp height, sy stays below height.
    const std::uint64_t sy =
        (2 * std::uint64_t{y} + 1) * height / (2 * std::uint64_t{stamp.height});
    for (std::uint32_t x = 0; x < stamp.width; ++x) {
      const std::uint64_t sx =
          (2 * std::uint64_t{x} + 1) * width / (2 * std::uint64_t{stamp.width});
      const std::uint8_t index = pixels[sy * width + sx];
      stamp.pixels[std::size_t{y} * stamp.width + x] = cubeIndex(palette + 3 * index);
    }
  }
  return stamp;
}

Bytes stampPayload(RowPlanner& planner, const std::uint8_t* pixels, const std::uint8_t* palette,
                   std::uint32_t width, std::uint32_t height) {
  const Stamp stamp = makeStamp(pixels, palette, width, height);
  Bytes out;
  putWord(out, stamp.height);
  putWord(out, stamp.width);
  putWord(out, 1);

  Bytes best = copyPayload(stamp.pixels.data(), stamp.width, stamp.height);
  std::uint16_t bestType = 16;
  if (std::optional<Bytes> runs =
          byteRunPayload(planner, stamp.pixels.data(), stamp.width, stamp.height, 255);
      runs && runs->size() < best.size()) {
    best = std::move(*runs);
    bestType = 15;
  }
  if (stamp.width == width && stamp.height == height && best.size() > 256) {
    // best is longer than 256 here, so this only shortens it, and the loop overwrites what
    // remains.
    best.resize(256);
    for (std::uint32_t i = 0; i < 256; ++i) best[i] = cubeIndex(palette + 3 * i);
    bestType = 18;
  }
  putSubChunk(out, bestType, best);
  return out;
}

}  // namespace flic::encode
