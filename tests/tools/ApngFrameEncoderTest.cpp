// The per-frame work of the APNG writer: the rectangle it finds against the
// frame before, and rows that inflate (zlib) and unfilter back to exactly
// that rectangle, for palette and RGB canvases.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ostream>

#include "tools/ApngFrameEncoder.h"

namespace {

ApngCanvas canvas(std::uint32_t width, std::uint32_t height, std::uint32_t bpp, std::uint8_t fill) {
  ApngCanvas c;
  c.width = width;
  c.height = height;
  c.bytesPerPixel = bpp;
  c.pixels.assign(std::size_t{width} * height * bpp, fill);
  return c;
}

void setPixel(ApngCanvas& c, std::uint32_t x, std::uint32_t y, std::uint8_t value) {
  for (std::uint32_t i = 0; i < c.bytesPerPixel; ++i)
    c.pixels[(std::size_t{y} * c.width + x) * c.bytesPerPixel + i] =
        static_cast<std::uint8_t>(value + i);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Inflates and undoes the PNG row filters: the rectangle's pixels.
std::vector<std::uint8_t> decodeRows(const ApngEncodedFrame& f, std::uint32_t bpp) {
  const std::size_t rowBytes = std::size_t{f.width} * bpp;
  std::vector<std::uint8_t> raw((rowBytes + 1) * f.height);
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, f.zlib.data(), f.zlib.size()), Z_OK);
  EXPECT_EQ(size, raw.size());
  std::vector<std::uint8_t> out(rowBytes * f.height);
  for (std::uint32_t y = 0; y < f.height; ++y) {
    const std::uint8_t type = raw[y * (rowBytes + 1)];
    if (bpp == 1) {
      EXPECT_EQ(type, 0) << "palette rows are not filtered";
    }
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? out[y * rowBytes + i - bpp] : 0;
      const int b = y > 0 ? out[(y - 1) * rowBytes + i] : 0;
      const int c = y > 0 && i >= bpp ? out[(y - 1) * rowBytes + i - bpp] : 0;
      const int predicted = type == 1   ? a
                            : type == 2 ? b
                            : type == 3 ? (a + b) / 2
                            : type == 4 ? paeth(a, b, c)
                                        : 0;
      out[y * rowBytes + i] =
          static_cast<std::uint8_t>(raw[y * (rowBytes + 1) + 1 + i] + predicted);
    }
  }
  return out;
}

std::vector<std::uint8_t> cut(const ApngCanvas& c, const ApngEncodedFrame& f) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = f.top; y < f.top + f.height; ++y)
    out.insert(out.end(), c.row(y) + std::size_t{f.left} * c.bytesPerPixel,
               c.row(y) + std::size_t{f.left + f.width} * c.bytesPerPixel);
  return out;
}

// The rectangle a frame covers, compared as one.
struct Rectangle {
  std::uint32_t left, top, width, height;
  bool operator==(const Rectangle&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Rectangle& r) {
    return os << r.width << "x" << r.height << " at (" << r.left << "," << r.top << ")";
  }
};

Rectangle rectangleOf(const ApngEncodedFrame& f) { return {f.left, f.top, f.width, f.height}; }

class ApngFrame : public ::testing::TestWithParam<std::uint32_t> {};

}  // namespace

TEST_P(ApngFrame, FirstFrameIsWholeAndDecodesBack) {
  const std::uint32_t bpp = GetParam();
  ApngCanvas first = canvas(13, 7, bpp, 9);
  for (std::uint32_t y = 0; y < 7; ++y)
    for (std::uint32_t x = 0; x < 13; ++x)
      setPixel(first, x, y, static_cast<std::uint8_t>(x * 19 + y * 7));
  const ApngEncodedFrame f = encodeApngFrame(nullptr, first, 9);
  EXPECT_FALSE(f.unchanged);
  EXPECT_EQ(rectangleOf(f), (Rectangle{0, 0, 13, 7}));
  EXPECT_TRUE(decodeRows(f, bpp) == first.pixels);
}

// Changes at (3,2) and (8,5): the rectangle spans both, exclusive of
// everything around, and its rows are the new frame's.
TEST_P(ApngFrame, ChangedRectangleIsTheSmallestAroundEveryChange) {
  const std::uint32_t bpp = GetParam();
  const ApngCanvas before = canvas(12, 8, bpp, 1);
  ApngCanvas after = before;
  setPixel(after, 3, 2, 200);
  setPixel(after, 8, 5, 100);
  const ApngEncodedFrame f = encodeApngFrame(&before, after, 9);
  ASSERT_FALSE(f.unchanged);
  EXPECT_EQ(rectangleOf(f), (Rectangle{3, 2, 6, 4}));
  EXPECT_TRUE(decodeRows(f, bpp) == cut(after, f));
}

// One changed byte of an RGB pixel is a changed pixel; none is nothing.
TEST_P(ApngFrame, EqualFramesAreUnchangedAndOneByteIsNot) {
  const std::uint32_t bpp = GetParam();
  const ApngCanvas before = canvas(5, 4, bpp, 3);
  EXPECT_TRUE(encodeApngFrame(&before, before, 9).unchanged);
  ApngCanvas after = before;
  after.pixels.back() = 4;  // the last byte of the last pixel
  const ApngEncodedFrame f = encodeApngFrame(&before, after, 9);
  EXPECT_FALSE(f.unchanged);
  EXPECT_EQ(rectangleOf(f), (Rectangle{4, 3, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(PaletteAndRgb, ApngFrame, ::testing::Values(1u, 3u),
                         [](const auto& p) { return p.param == 1 ? "Palette" : "Rgb"; });
