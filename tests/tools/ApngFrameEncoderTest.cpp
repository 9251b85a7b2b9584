// The per-frame work of the APNG writer: the rectangle it finds against the
// frame before, and rows that inflate (zlib) and unfilter back to exactly
// that rectangle, for palette and RGB canvases; RGB rows full of the
// Paeth predictor's ties, decoded by libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <ostream>

#include "tools/writers/ApngFrameEncoder.h"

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

namespace {

std::uint32_t crcOf(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  return static_cast<std::uint32_t>(
      crc32(0, bytes.data() + from, static_cast<uInt>(bytes.size() - from)));
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
  putBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  putBigEndian(png, crcOf(png, typeAt));
}

// A whole frame's rows as the IDAT of an 8-bit RGB PNG, decoded by libpng.
std::vector<std::uint8_t> libpngDecode(const ApngEncodedFrame& f) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, f.width);
  putBigEndian(header, f.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", f.zlib);
  appendChunk(png, "IEND", {});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    ADD_FAILURE() << "libpng: " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0)
    ADD_FAILURE() << "libpng: " << image.message;
  return rgb;
}

// Which of the predictor's ties a byte's neighbours make, when any.
enum class Tie { none, aEqualsB, aEqualsC, bEqualsC, allEqual, distanceAC, distanceBC };

Tie tieOf(int a, int b, int c) {
  if (a == b && b == c) return Tie::allEqual;
  if (a == b) return Tie::aEqualsB;
  if (a == c) return Tie::aEqualsC;
  if (b == c) return Tie::bEqualsC;
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa == pc && pa < pb) return Tie::distanceAC;  // a wins over c
  if (pb == pc && pb < pa) return Tie::distanceBC;  // b wins over c
  return Tie::none;
}

}  // namespace

// An RGB image that mostly the Paeth predictor describes without residuals:
// every fourth row and the first column of small random values, every other
// byte the prediction from its neighbours, so that the encoder picks Paeth
// for those rows and
// every kind of tie between neighbours comes up many times. libpng must
// decode it to exactly these pixels.
TEST(ApngFrameRgb, PaethTiesDecodeExactlyThroughLibpng) {
  constexpr std::uint32_t kWidth = 61, kHeight = 47, kBpp = 3;
  ApngCanvas image = canvas(kWidth, kHeight, kBpp, 0);
  std::uint32_t random = 12345;
  const auto small = [&random] {
    random = random * 1103515245 + 12345;
    return static_cast<std::uint8_t>((random >> 16) % 25);
  };
  std::map<Tie, int> ties;
  const std::size_t rowBytes = std::size_t{kWidth} * kBpp;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i) {
      std::uint8_t& byte = image.pixels[y * rowBytes + i];
      if (y % 4 == 0 || i < kBpp) {
        byte = small();
        continue;
      }
      const int a = image.pixels[y * rowBytes + i - kBpp];
      const int b = image.pixels[(y - 1) * rowBytes + i];
      const int c = image.pixels[(y - 1) * rowBytes + i - kBpp];
      byte = static_cast<std::uint8_t>(paeth(a, b, c));
      // Every fifth pixel is set so that the next one's neighbours tie at
      // equal distances from distinct values, a against c or b against c.
      if (i / kBpp % 5 == 4 && i + kBpp < rowBytes) {
        const int nextB = image.pixels[(y - 1) * rowBytes + i + kBpp];
        const int nextC = b;
        const int forced = (y + i) % 2 == 0 ? 3 * nextC - 2 * nextB : (3 * nextC - nextB) / 2;
        if (forced >= 0 && forced <= 255) byte = static_cast<std::uint8_t>(forced);
      }
      ++ties[tieOf(a, b, c)];
    }
  for (const Tie kind : {Tie::aEqualsB, Tie::aEqualsC, Tie::bEqualsC, Tie::allEqual,
                         Tie::distanceAC, Tie::distanceBC})
    EXPECT_GE(ties[kind], 5) << "tie kind " << static_cast<int>(kind) << " too rare to test";

  const ApngEncodedFrame f = encodeApngFrame(nullptr, image, 9);
  ASSERT_EQ(rectangleOf(f), (Rectangle{0, 0, kWidth, kHeight}));
  EXPECT_TRUE(libpngDecode(f) == image.pixels);
  EXPECT_TRUE(decodeRows(f, kBpp) == image.pixels);
}
