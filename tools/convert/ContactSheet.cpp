/*
 * Turns a run of pictures into one PNG grid. SheetLayout::plan fixes the geometry first, because
 * the encoder is given the final width and height before any picture arrives. ContactSheet::add
 * averages each picture into its cell of the band, an RGB buffer one row of cells high, and
 * writeBand passes the band to the encoder once its last column is filled. finish must come last:
 * it adds the missing rows so that the planned height is reached, and only then commits the file.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BitmapFont.h"
#include "hostlib/Picture.h"
#include "writers/ToolError.h"

namespace {

constexpr std::uint8_t kBackground[3] = {40, 40, 44};
constexpr std::uint8_t kLabelColour[3] = {230, 230, 230};
constexpr std::uint32_t kGap = 6;
constexpr std::uint32_t kLabelPad = 3;
constexpr std::uint64_t kMaxSheetPixels = 1ull << 28;

std::uint32_t scaled(std::uint32_t size, double scale) {
  // Rounds half up and never gives 0: 33 at scale 0.5 is 16.5 and becomes 17, 1 at scale 0.1
  // becomes 1.
  const double value = std::floor(size * scale + 0.5);
  return value < 1.0 ? 1u : static_cast<std::uint32_t>(value);
}

// Source span [first, end) of destination pixel d when size source pixels
// are scaled to target: at least one pixel, within the source.
void span(std::uint32_t d, std::uint32_t size, std::uint32_t target, std::uint32_t& first,
          std::uint32_t& end) {
  // Shrinking 10 pixels to 4, d = 1 gives [2, 5). Enlarging 2 to 5, d = 1 gives an empty [0, 0),
  // which the lines below widen to [0, 1).
  first = static_cast<std::uint32_t>(static_cast<std::uint64_t>(d) * size / target);
  end = static_cast<std::uint32_t>(static_cast<std::uint64_t>(d + 1) * size / target);
  if (end <= first) end = first + 1;
  if (end > size) end = size;
  if (first >= end) first = end - 1;
}

}  // namespace

SheetLayout SheetLayout::plan(std::uint32_t frameWidth, std::uint32_t frameHeight,
                              std::uint32_t cells, std::uint32_t columns, double scale,
                              const std::optional<PixelAspect>& pixel) {
  SheetLayout layout;
  layout.cells = cells;
  const PixelAspect p = pixel.value_or(PixelAspect{});
  // Only the longer side is stretched, so neither axis shrinks here: a 6:5 pixel makes a frame 320
  // wide 384 wide and leaves its height.
  const double across = p.x > p.y ? static_cast<double>(p.x) / p.y : 1.0;
  const double down = p.y > p.x ? static_cast<double>(p.y) / p.x : 1.0;
  layout.cellWidth = scaled(frameWidth, scale * across);
  layout.cellHeight = scaled(frameHeight, scale * down);
  layout.fontScale = layout.cellWidth >= 160 ? 2 : 1;
  layout.labelHeight = bitmapFont::kGlyphHeight * layout.fontScale + 2 * kLabelPad;
  layout.gap = kGap;
  if (columns == 0) {
    // As many columns as make the sheet about as wide as it is tall.
    const double cellAspect = static_cast<double>(layout.cellHeight + layout.labelHeight + kGap) /
                              static_cast<double>(layout.cellWidth + kGap);
    // Equal sides mean columns = sqrt(cells * cell height / cell width), gaps and label included.
    // For 12 cells of 320 x 200 that is sqrt(12 * 226 / 326), about 2.9, so 3 columns and 4 rows:
    // 984 x 910 pixels.
    columns = static_cast<std::uint32_t>(std::ceil(std::sqrt(cells * cellAspect)));
  }
  // At least one column even for no cells, as the next line divides by it.
  layout.columns = std::max(1u, std::min(columns, std::max(cells, 1u)));
  layout.rows = (cells + layout.columns - 1) / layout.columns;
  const std::uint64_t width =
      static_cast<std::uint64_t>(layout.columns) * (layout.cellWidth + kGap) + kGap;
  const std::uint64_t height = static_cast<std::uint64_t>(layout.rows) * layout.bandHeight() + kGap;
  // The side tests come first and bound both factors below 2^31, so the product fits in 64 bits.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > kMaxSheetPixels)
    throw UsageError("the contact sheet would be " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels; use --every or --scale to make it smaller");
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  return layout;
}

ContactSheet::ContactSheet(const std::string& path, std::uint32_t frameWidth,
                           std::uint32_t frameHeight, const SheetLayout& layout)
    : grid(layout), sourceWidth(frameWidth), sourceHeight(frameHeight), output(path) {
  encoder = std::make_unique<PngEncoder>(output.stream(), path, grid.width, grid.height, nullptr);
  band.resize(static_cast<std::size_t>(grid.width) * grid.bandHeight() * 3);
  clearBand();
}

void ContactSheet::clearBand() {
  for (std::size_t i = 0; i < band.size(); i += 3) std::memcpy(band.data() + i, kBackground, 3);
}

void ContactSheet::writeBand() {
  for (std::uint32_t y = 0; y < grid.bandHeight(); ++y)
    encoder->writeRow(band.data() + static_cast<std::size_t>(y) * grid.width * 3);
  ++bandsWritten;
  clearBand();
}

void ContactSheet::add(const Picture& picture, const std::string& label) {
  // Pictures beyond the plan are dropped; another band would pass the height the encoder was
  // given.
  if (added >= grid.cells) return;
  picture.toRgb(frameRgb);
  const std::uint32_t column = added % grid.columns;
  const std::uint32_t left = grid.cellLeft(column);
  const std::uint32_t top = grid.gap;
  // Each cell pixel is the mean of the source pixels it covers: a box filter
  // when shrinking, the nearest pixel when enlarging.
  const std::uint32_t width = std::min(picture.width, sourceWidth);
  const std::uint32_t height = std::min(picture.height, sourceHeight);
  for (std::uint32_t dy = 0; dy < grid.cellHeight; ++dy) {
    std::uint32_t y0 = 0;
    std::uint32_t y1 = 0;
    // Spans are taken over the planned source size, not the picture's, so a smaller picture keeps
    // the common scale and leaves the rest of its cell blank.
    span(dy, sourceHeight, grid.cellHeight, y0, y1);
    std::uint8_t* out = band.data() + (static_cast<std::size_t>(top + dy) * grid.width + left) * 3;
    for (std::uint32_t dx = 0; dx < grid.cellWidth; ++dx, out += 3) {
      std::uint32_t x0 = 0;
      std::uint32_t x1 = 0;
      span(dx, sourceWidth, grid.cellWidth, x0, x1);
      std::uint32_t sum[3] = {0, 0, 0};
      std::uint32_t count = 0;
      for (std::uint32_t y = y0; y < y1 && y < height; ++y)
        for (std::uint32_t x = x0; x < x1 && x < width; ++x) {
          const std::uint8_t* in =
              frameRgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
          sum[0] += in[0];
          sum[1] += in[1];
          sum[2] += in[2];
          ++count;
        }
      if (count == 0) continue;
      // Adding half the count rounds to the nearest value: a sum of 5 over 2 pixels gives 3.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  const std::uint32_t textWidth = bitmapFont::textWidth(label, grid.fontScale);
  // The difference is signed: a label wider than its cell gets a negative offset here and is moved
  // back to the cell's left edge below.
  const std::int64_t textLeft =
      static_cast<std::int64_t>(left) + (static_cast<std::int64_t>(grid.cellWidth) - textWidth) / 2;
  bitmapFont::drawText(band.data(), grid.width, grid.bandHeight(),
                       std::max<std::int64_t>(textLeft, left), top + grid.cellHeight + kLabelPad,
                       label, grid.fontScale, kLabelColour);
  ++added;
  if (column + 1 == grid.columns) writeBand();
}

void ContactSheet::finish() {
  // The order matters: the partly filled band, then blank bands up to grid.rows, then the lower
  // gap from a cleared row, which together bring the rows written to grid.height.
  if (added % grid.columns != 0) writeBand();
  while (bandsWritten < grid.rows) writeBand();
  clearBand();
  for (std::uint32_t y = 0; y < grid.gap; ++y) encoder->writeRow(band.data());
  encoder->end();
  encoder.reset();
  output.commit();
}
