// A 5 x 7 pixel font of the ten digits, for frame numbers on contact sheets.
#pragma once

#include <cstdint>
#include <string>

namespace bitmapFont {

constexpr std::uint32_t kGlyphWidth = 5;
constexpr std::uint32_t kGlyphHeight = 7;
constexpr std::uint32_t kAdvance = kGlyphWidth + 1;  // one column between digits

// Width in pixels of text drawn at scale (no trailing gap).
std::uint32_t textWidth(const std::string& text, std::uint32_t scale);

// Draws the digits of text into an RGB canvas, clipped to it; characters
// other than digits leave a blank.
void drawText(std::uint8_t* canvas, std::uint32_t canvasWidth, std::uint32_t canvasHeight,
              std::int64_t x, std::int64_t y, const std::string& text, std::uint32_t scale,
              const std::uint8_t colour[3]);

}  // namespace bitmapFont
