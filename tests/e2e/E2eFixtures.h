// Shared pieces of the end-to-end suites: the generated samples written to a
// temporary folder once per test process, and frame arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "SampleFiles.h"

// Every generated sample, written to a folder that lives as long as the
// test process.
class SampleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = std::make_unique<TempFolder>();
    writeSamples(folder->path());
  }
  static void TearDownTestSuite() { folder.reset(); }
  static std::string input(const std::string& name) { return (*folder) / name; }
  static std::string inputFolder() { return folder->path(); }

  TempFolder out;  // a fresh output folder per test
  static inline std::unique_ptr<TempFolder> folder;
};

// Cuts raw RGB24 output into frames.
inline std::vector<std::vector<std::uint8_t>> splitFrames(const std::string& bytes,
                                                          std::size_t frameBytes) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; frameBytes != 0 && at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  return frames;
}

inline std::vector<std::vector<std::uint8_t>> splitFrames(const std::vector<std::uint8_t>& bytes,
                                                          std::size_t frameBytes) {
  return splitFrames(std::string(bytes.begin(), bytes.end()), frameBytes);
}

// The GIF a sequence of frames should give: runs of equal frames become one
// image shown for the whole run, its delay rounded on the running clock
// (frame i starts at i x delay ms) to centiseconds.
struct ExpectedGifImage {
  std::vector<std::uint8_t> rgb;
  std::uint32_t delayCs;
};

// No image shows under 2 cs (viewers would slow it to 10 cs): a frame that
// changes sooner is not shown, and a last image that would be too short
// lengthens the one before.
inline std::vector<ExpectedGifImage> expectedGif(
    const std::vector<std::vector<std::uint8_t>>& frames, std::uint32_t delayMs) {
  std::vector<ExpectedGifImage> images;
  const auto clock = [delayMs](std::size_t frame) { return (frame * delayMs + 5) / 10; };
  std::size_t first = 0;
  for (std::size_t i = 1; i <= frames.size(); ++i) {
    if (i < frames.size() && frames[i] == frames[first]) continue;
    const auto span = static_cast<std::uint32_t>(clock(i) - clock(first));
    if (i < frames.size() && span < 2) continue;
    if (i == frames.size() && span < 2 && !images.empty()) {
      images.back().delayCs += span;
      break;
    }
    images.push_back({frames[first], std::max<std::uint32_t>(span, 2)});
    first = i;
  }
  return images;
}

// Compares a GIF read back with the frames it should show.
inline void expectGifShows(const GifAnimation& gif, const std::vector<ExpectedGifImage>& expected) {
  EXPECT_TRUE(gif.loopsForever);
  ASSERT_EQ(gif.images.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(gif.images[i].canvas == expected[i].rgb) << "GIF image " << i + 1;
    EXPECT_EQ(gif.images[i].delayCs, expected[i].delayCs) << "GIF image " << i + 1;
  }
}

// The frame a player shows at step i (1-based) of a file of n frames that
// plays round its loop.
inline std::uint32_t loopFrame(std::uint32_t step, std::uint32_t n) { return (step - 1) % n + 1; }
