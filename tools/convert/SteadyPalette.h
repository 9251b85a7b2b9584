// Colours kept in the same palette slots from frame to frame while they
// fit, so that a FLIC made of them changes few palette entries.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

class SteadyPalette {
 public:
  // False when the picture brings more colours than the slots left.
  bool map(const std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& pixels) {
    pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t key =
          std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
      auto found = slots.find(key);
      if (found == slots.end()) {
        if (slots.size() == 256) return false;
        const auto slot = static_cast<std::uint8_t>(slots.size());
        found = slots.emplace(key, slot).first;
        std::memcpy(colours.data() + 3 * slot, rgb.data() + 3 * i, 3);
      }
      pixels[i] = found->second;
    }
    return true;
  }
  void clear() {
    slots.clear();
    colours.fill(0);
  }
  const std::array<std::uint8_t, 768>& palette() const { return colours; }

 private:
  std::unordered_map<std::uint32_t, std::uint8_t> slots;
  std::array<std::uint8_t, 768> colours{};
};
