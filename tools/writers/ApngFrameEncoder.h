// The work on one frame of an animated PNG, apart from the order frames
// are written in: find the rectangle that changed since the frame before,
// filter its rows and compress them. It depends on nothing but its
// arguments (each thread compresses with a compressor of its own), so
// frames can be encoded on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

// A whole frame in the output's pixel format: rows of width x
// bytesPerPixel bytes (1 = index into the shared palette, 3 = RGB).
struct ApngCanvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytesPerPixel = 1;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* row(std::uint32_t y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * bytesPerPixel;
  }
};

struct ApngEncodedFrame {
  bool unchanged = false;  // no pixel differs from the frame before
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> zlib;  // the filtered rows of the rectangle
};

// previous is null for the first frame, which is always whole.
ApngEncodedFrame encodeApngFrame(const ApngCanvas* previous, const ApngCanvas& current,
                                 int compressionLevel);
