// Shared pieces of the end-to-end suites: the generated samples written to a
// temporary folder once per test process, and frame arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The exact time a frame shows: num/den seconds.
struct ExactDuration {
  std::uint64_t num;
  std::uint64_t den;
};

// What the file's header gives: FLI ticks of 1/70 s, FLC milliseconds.
inline ExactDuration exactDuration(const Sample& s) {
  return s.fli ? ExactDuration{s.fliSpeed, 70} : ExactDuration{s.delayMs, 1000};
}

// What `flic info --json` says of a file (all 0 where it fails, a failure
// of the test).
struct FlicInfo {
  std::uint32_t frames = 0;
  std::uint64_t num = 0;  // a frame's time: num/den seconds
  std::uint64_t den = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline FlicInfo infoOf(const std::string& file) {
  const RunResult r = runFlic({"info", "--json", file});
  EXPECT_EQ(r.status, 0) << file << ": " << r.err;
  FlicInfo info;
  if (r.status != 0) return info;
  const Json j = parseJson(r.out);
  info.frames = j["frames"];
  info.num = j["frame_duration"][0];
  info.den = j["frame_duration"][1];
  info.width = j["width"];
  info.height = j["height"];
  return info;
}

// The GIF a sequence of frames should give: runs of equal frames become one
// image shown for the whole run.
struct ExpectedGifImage {
  std::vector<std::uint8_t> rgb;
  std::uint32_t frames;  // how many source frames it stands for
};

inline std::vector<ExpectedGifImage> expectedGif(
    const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<ExpectedGifImage> images;
  std::size_t first = 0;
  for (std::size_t i = 1; i <= frames.size(); ++i) {
    if (i < frames.size() && frames[i] == frames[first]) continue;
    images.push_back({frames[first], static_cast<std::uint32_t>(i - first)});
    first = i;
  }
  return images;
}

// What a viewer is shown of those images: none under 2 cs (viewers would
// slow it to 10 cs). Frame by frame: a frame that changes the picture
// sooner than 2 cs after the image shown is not shown, the image stays on;
// a last image that would be too short lengthens the one before. No
// images show none.
inline std::vector<ExpectedGifImage> withShortestDelay(const std::vector<ExpectedGifImage>& images,
                                                       ExactDuration duration) {
  if (images.empty()) return {};
  const auto clock = [duration](std::uint64_t frame) {  // nearest centisecond
    return (frame * duration.num * 200 + duration.den) / (duration.den * 2);
  };
  std::vector<ExpectedGifImage> shown;
  ExpectedGifImage current{images.front().rgb, 0};
  std::uint64_t start = 0;
  std::uint64_t k = 0;
  for (const ExpectedGifImage& run : images) {
    for (std::uint32_t i = 0; i < run.frames; ++i, ++k) {
      if (k > 0 && run.rgb != current.rgb && clock(k) - clock(start) >= 2) {
        shown.push_back(current);
        current = {run.rgb, 0};
        start = k;
      }
      ++current.frames;
    }
  }
  if (!shown.empty() && clock(k) - clock(start) < 2)
    shown.back().frames += current.frames;
  else
    shown.push_back(current);
  return shown;
}

// Compares a GIF read back with the frames it should show, and its delays
// with the exact time: after every image, the delays so far add up to the
// time its frames show, to within 1 centisecond.
inline void expectGifShows(const GifAnimation& gif, const std::vector<ExpectedGifImage>& images,
                           ExactDuration duration) {
  const std::vector<ExpectedGifImage> expected = withShortestDelay(images, duration);
  EXPECT_TRUE(gif.loopsForever);
  ASSERT_EQ(gif.images.size(), expected.size());
  std::uint64_t frames = 0;
  std::uint64_t centiseconds = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(gif.images[i].canvas == expected[i].rgb) << "GIF image " << i + 1;
    frames += expected[i].frames;
    centiseconds += gif.images[i].delayCs;
    // |cs / 100 - frames x num / den| <= 1 / 100, in whole numbers.
    const auto exact = static_cast<double>(frames * duration.num * 100);
    const auto total = static_cast<double>(centiseconds * duration.den);
    EXPECT_LE(std::abs(total - exact), static_cast<double>(duration.den))
        << "GIF image " << i + 1 << ": " << centiseconds << " cs for " << frames << " frames of "
        << duration.num << "/" << duration.den << " s";
  }
}

// The frame a player shows at step i (1-based) of a file of n frames that
// plays round its loop.
inline std::uint32_t loopFrame(std::uint32_t step, std::uint32_t n) { return (step - 1) % n + 1; }
