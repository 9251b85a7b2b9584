// What changed between two frames of the same size: the rectangle of
// pixels whose index changed, the rectangle of pixels whose colour changed,
// and the range of palette entries whose colour changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "flic/flic.h"

using Palette = std::array<std::uint8_t, 768>;

struct FrameChanges {
  flic_rect changed{};
  flic_rect recoloured{};
  std::uint32_t paletteFirst = 0;
  std::uint32_t paletteCount = 0;
};

// Everything changed: the first frame a decoder gives.
FrameChanges wholeFrame(std::uint32_t width, std::uint32_t height);

// before: width x height indices, rows packed; after: the same size, row y
// at after + y x afterStride.
FrameChanges changesBetween(const std::uint8_t* before, const Palette& beforePalette,
                            const std::uint8_t* after, std::size_t afterStride,
                            const Palette& afterPalette, std::uint32_t width, std::uint32_t height);
