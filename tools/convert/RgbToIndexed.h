// Whole RGB pictures to palette indices: an exact palette when the picture
// holds at most 256 colours, libimagequant's (with dithering) otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// rgb: width x height triples. Answers true when the colours had to be
// quantised.
bool rgbToIndexed(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                  std::vector<std::uint8_t>& pixels, std::array<std::uint8_t, 768>& palette);
