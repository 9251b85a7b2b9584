/*
 * Turns RGB triples into one index per pixel and a 256-entry palette. It first gives each new
 * colour the next free slot, and only when a 257th colour turns up does it hand the whole picture
 * to libimagequant. rgb must hold at least width x height triples, as the second way counts its
 * pixels from those two numbers.
 */
#include "RgbToIndexed.h"

#include <libimagequant.h>

#include <algorithm>
#include <unordered_map>

#include "writers/ToolError.h"

namespace {

// Slots follow the order in which colours first appear, and unused entries stay black. On false,
// pixels and palette are left partly filled.
bool exactPalette(const std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& pixels,
                  std::array<std::uint8_t, 768>& palette) {
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  palette.fill(0);
  const std::size_t n = rgb.size() / 3;
  pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Packs a triple into one number: 1, 2, 3 becomes 0x010203.
    const std::uint32_t key =
        std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    auto found = index.find(key);
    if (found == index.end()) {
      if (index.size() == 256) return false;
      const auto slot = static_cast<std::uint8_t>(index.size());
      found = index.emplace(key, slot).first;
      std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, palette.begin() + 3 * slot);
    }
    pixels[i] = found->second;
  }
  return true;
}

}  // namespace

bool rgbToIndexed(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                  std::vector<std::uint8_t>& pixels, std::array<std::uint8_t, 768>& palette) {
  if (exactPalette(rgb, pixels, palette)) return false;

  const std::size_t n = std::size_t{width} * height;
  std::vector<std::uint8_t> rgba(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3,
                rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
    // Full opacity, so that transparency plays no part in the quantising.
    rgba[4 * i + 3] = 255;
  }
  liq_attr* attr = liq_attr_create();
  liq_image* image = attr == nullptr
                         ? nullptr
                         : liq_image_create_rgba(attr, rgba.data(), static_cast<int>(width),
                                                 static_cast<int>(height), 0);
  liq_result* result = nullptr;
  const bool made = image != nullptr && liq_image_quantize(image, attr, &result) == LIQ_OK;
  if (made) {
    liq_set_dithering_level(result, 1.0f);
    pixels.resize(n);
    liq_write_remapped_image(result, image, pixels.data(), pixels.size());
    // Read after the remapping, which may still adjust the palette; the entries belong to result
    // and are copied before it is destroyed.
    const liq_palette* colours = liq_get_palette(result);
    palette.fill(0);
    for (unsigned i = 0; i < colours->count && i < 256; ++i) {
      palette[3 * i] = colours->entries[i].r;
      palette[3 * i + 1] = colours->entries[i].g;
      palette[3 * i + 2] = colours->entries[i].b;
    }
  }
  if (result != nullptr) liq_result_destroy(result);
  if (image != nullptr) liq_image_destroy(image);
  if (attr != nullptr) liq_attr_destroy(attr);
  // Thrown only now, so that the handles above are released first.
  if (!made) throw ToolError(kExitUnreadable, "the colours could not be reduced to 256");
  return true;
}
