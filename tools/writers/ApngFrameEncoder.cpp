/*
 * Turns one canvas into the compressed image data of an animated PNG frame. encodeApngFrame
 * narrows the canvas to the rectangle that differs from the previous one, filters that rectangle
 * row by row into one buffer and compresses the buffer as a zlib stream. An unchanged canvas
 * returns early, with no data. The only state that outlasts a call is the compressor each thread
 * keeps.
 */
#include "ApngFrameEncoder.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

struct Rectangle {
  std::uint32_t left, top, right, bottom;  // right and bottom exclusive
};

// Starts from an inside-out rectangle that each differing row widens, so with no difference right
// stays 0 and the caller can tell. Changes at x 3 in row 2 and x 7 in row 5 give left 3, top 2,
// right 8, bottom 6. Both canvases must share size and pixel format, since only after's are read.
Rectangle changedArea(const ApngCanvas& before, const ApngCanvas& after) {
  const std::uint32_t bpp = after.bytesPerPixel;
  const std::size_t rowBytes = std::size_t{after.width} * bpp;
  Rectangle area{after.width, after.height, 0, 0};
  for (std::uint32_t y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.row(y);
    const std::uint8_t* b = after.row(y);
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    // Neither scan needs a bound: the rows differ, so some pixel stops each of them.
    std::uint32_t first = 0;
    while (std::memcmp(a + first * bpp, b + first * bpp, bpp) == 0) ++first;
    std::uint32_t last = after.width - 1;
    while (std::memcmp(a + std::size_t{last} * bpp, b + std::size_t{last} * bpp, bpp) == 0) --last;
    if (first < area.left) area.left = first;
    if (last + 1 > area.right) area.right = last + 1;
    if (y < area.top) area.top = y;
    area.bottom = y + 1;
  }
  return area;
}

// Picks the neighbour (a left, b above, c above left) closest to a + b - c: for 100, 50, 60 that
// is 90, so a wins. Ties must go to a, then b, as PNG decoders repeat the same choice.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Writes the filter byte and the filtered row. Palette rows go unfiltered
// (prediction between indices gains nothing); RGB rows take whichever of
// the five filters gives the smallest sum of signed residuals, the usual
// heuristic.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
               std::uint32_t bpp, std::uint8_t* out, std::vector<std::uint8_t>& scratch) {
  if (bpp == 1) {
    out[0] = 0;
    std::memcpy(out + 1, row, bytes);
    return;
  }
  // Holds the five candidate rows side by side, so the winner is copied without filtering again.
  scratch.resize(bytes * 5);
  std::uint64_t bestSum = ~std::uint64_t{0};
  int best = 0;
  for (int type = 0; type < 5; ++type) {
    std::uint8_t* f = scratch.data() + bytes * static_cast<std::size_t>(type);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      // Predictions read the unfiltered bytes, one whole pixel back; neighbours outside the
      // rectangle count as 0.
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = above != nullptr ? above[i] : 0;
      const int c = above != nullptr && i >= bpp ? above[i - bpp] : 0;
      int predicted = 0;
      switch (type) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          break;
      }
      // The difference wraps modulo 256: 5 predicted as 10 is stored as 251 and adds 5 to the sum.
      f[i] = static_cast<std::uint8_t>(row[i] - predicted);
      sum += f[i] < 128 ? f[i] : 256 - f[i];
    }
    // On a tie the lower filter number stays.
    if (sum < bestSum) {
      bestSum = sum;
      best = type;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, scratch.data() + bytes * static_cast<std::size_t>(best), bytes);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// This thread's compressor at level, made at its first frame and kept
// until the thread ends: a compressor holds no state from one call to the
// next, and making one per frame cost its allocation and set-up each time.
libdeflate_compressor* threadCompressor(int level) {
  struct Owner {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    int level = 0;
  };
  thread_local Owner owner;
  // A thread keeps one compressor, so a change of level replaces it.
  if (!owner.compressor || owner.level != level) {
    owner.compressor.reset(libdeflate_alloc_compressor(level));
    if (!owner.compressor) throw std::bad_alloc();
    owner.level = level;
  }
  return owner.compressor.get();
}

}  // namespace

ApngEncodedFrame encodeApngFrame(const ApngCanvas* previous, const ApngCanvas& current,
                                 int compressionLevel) {
  ApngEncodedFrame frame;
  Rectangle area{0, 0, current.width, current.height};
  if (previous != nullptr) {
    area = changedArea(*previous, current);
    if (area.right <= area.left) {
      frame.unchanged = true;
      return frame;
    }
  }
  frame.left = area.left;
  frame.top = area.top;
  frame.width = area.right - area.left;
  frame.height = area.bottom - area.top;

  const std::uint32_t bpp = current.bytesPerPixel;
  const std::size_t rowBytes = std::size_t{frame.width} * bpp;
  std::vector<std::uint8_t> filtered((rowBytes + 1) * frame.height);
  std::vector<std::uint8_t> scratch;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = current.row(area.top + y) + std::size_t{area.left} * bpp;
    // A decoder filters each frame as an image of its own, so the rectangle's first row has
    // nothing above it, even when the canvas does.
    const std::uint8_t* above =
        y == 0 ? nullptr : current.row(area.top + y - 1) + std::size_t{area.left} * bpp;
    filterRow(row, above, rowBytes, bpp, filtered.data() + (rowBytes + 1) * y, scratch);
  }

  libdeflate_compressor* compressor = threadCompressor(compressionLevel);
  frame.zlib.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  const std::size_t size = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(),
                                                    frame.zlib.data(), frame.zlib.size());
  // libdeflate returns 0 when the output does not fit the buffer.
  if (size == 0) throw std::runtime_error("deflate output did not fit its bound");
  frame.zlib.resize(size);
  return frame;
}
