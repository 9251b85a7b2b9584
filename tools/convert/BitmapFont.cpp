/*
 * Measures and paints numbers from a built-in table of digit shapes. textWidth tells how much room
 * a string takes and drawText paints it at a given corner. Both step by kAdvance a character, so
 * the measured and the painted width agree. Nothing is kept between calls.
 */
#include "BitmapFont.h"

namespace bitmapFont {
namespace {

// One byte per glyph row, the leftmost pixel in bit 4.
constexpr std::uint8_t kDigits[10][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};

}  // namespace

std::uint32_t textWidth(const std::string& text, std::uint32_t scale) {
  if (text.empty()) return 0;
  // The last character gives up its gap column before scaling: two digits at scale 2 take (2 * 6 -
  // 1) * 2 = 22 pixels. An empty text has left above, as 0 - 1 would wrap here.
  return static_cast<std::uint32_t>(text.size() * kAdvance - 1) * scale;
}

void drawText(std::uint8_t* canvas, std::uint32_t canvasWidth, std::uint32_t canvasHeight,
              std::int64_t x, std::int64_t y, const std::string& text, std::uint32_t scale,
              const std::uint8_t colour[3]) {
  for (std::size_t c = 0; c < text.size(); ++c) {
    if (text[c] < '0' || text[c] > '9') continue;
    const std::uint8_t* glyph = kDigits[text[c] - '0'];
    // The place comes from the index c, so a skipped character still takes up its width.
    const std::int64_t left = x + static_cast<std::int64_t>(c * kAdvance * scale);
    for (std::uint32_t gy = 0; gy < kGlyphHeight * scale; ++gy) {
      const std::int64_t py = y + gy;
      if (py < 0 || py >= canvasHeight) continue;
      const std::uint8_t bits = glyph[gy / scale];
      for (std::uint32_t gx = 0; gx < kGlyphWidth * scale; ++gx) {
        // Each font pixel becomes a square of scale x scale: at scale 2, gx 0 and 1 both test bit
        // 4, and gx 8 and 9 test bit 0.
        if ((bits & (0x10u >> (gx / scale))) == 0) continue;
        const std::int64_t px = left + gx;
        if (px < 0 || px >= canvasWidth) continue;
        std::uint8_t* pixel =
            canvas +
            (static_cast<std::size_t>(py) * canvasWidth + static_cast<std::size_t>(px)) * 3;
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
      }
    }
  }
}

}  // namespace bitmapFont
