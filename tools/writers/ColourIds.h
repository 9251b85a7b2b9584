// Whether a pixel shows the same colour in two frames whose palettes may
// differ, in one table load per side.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

// Numbers the colours of two palettes so that an index of one and an index
// of the other show the same colour exactly when their numbers match: one
// table load each per pixel instead of comparing three bytes.
struct ColourIds {
  ColourIds() = default;
  std::array<std::uint16_t, 256> before{};
  std::array<std::uint16_t, 256> after{};

  ColourIds(const std::array<std::uint8_t, 768>& p, const std::array<std::uint8_t, 768>& q) {
    std::unordered_map<std::uint32_t, std::uint16_t> ids;
    ids.reserve(512);
    const auto number = [&ids](const std::uint8_t* rgb) {
      const std::uint32_t colour =
          std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
      return ids.try_emplace(colour, static_cast<std::uint16_t>(ids.size())).first->second;
    };
    for (std::size_t i = 0; i < 256; ++i) before[i] = number(p.data() + 3 * i);
    for (std::size_t i = 0; i < 256; ++i) after[i] = number(q.data() + 3 * i);
  }
  // Whether index a before shows the same colour as index b after.
  bool same(std::uint8_t a, std::uint8_t b) const { return before[a] == after[b]; }
};
