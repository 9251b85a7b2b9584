// The video writer refuses a scaled size past 16384 before it makes
// anything, also when width or height x the factor does not fit 32 bits.
#include "tools/writers/VideoWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "writers/ToolError.h"

namespace {

// Each case pairs a size and factor with the text of their products, so the test fails if the
// writer reports a product that wrapped.
struct TooLarge {
  const char* label;
  std::uint32_t width, height, scale;
  const char* scaledSize;  // as the message gives it
  friend std::ostream& operator<<(std::ostream& os, const TooLarge& c) { return os << c.label; }
};

// 8193 x 2 = 16386 is just past the limit. The other two cases have one product of exactly
// 4294967296, which is 0 in 32 bits, so a check made on a wrapped product would see nothing too
// large.
const TooLarge kTooLarge[] = {
    {.label = "WiderThan16384", .width = 8193, .height = 1, .scale = 2, .scaledSize = "16386 x 2"},
    {.label = "WidthTimesScalePast32Bits",
     .width = 0x10000000,
     .height = 1,
     .scale = 16,
     .scaledSize = "4294967296 x 16"},
    {.label = "HeightTimesScalePast32Bits",
     .width = 1,
     .height = 0x80000000,
     .scale = 2,
     .scaledSize = "2 x 4294967296"},
};

class VideoWriterSize : public ::testing::TestWithParam<TooLarge> {};

}  // namespace

TEST_P(VideoWriterSize, IsRefusedWithTheScaledSize) {
  const TooLarge& c = GetParam();
  // The process id keeps test processes that run at the same time from sharing a path.
  const std::string path = std::filesystem::temp_directory_path() /
                           ("flic-video-size-" + std::to_string(getpid()) + ".mp4");
  OutputSettings settings;
  settings.width = c.width;
  settings.height = c.height;
  settings.scale = c.scale;
  try {
    // The constructor itself has to throw; if it returns, FAIL ends the test.
    VideoWriter writer(path, settings, VideoContainer::mp4);
    FAIL() << "a " << c.scaledSize << " video was made";
  } catch (const ToolError& e) {
    // A refusal to write carries the same status as a file that cannot be read.
    EXPECT_EQ(e.status, kExitUnreadable);
    EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": " + c.scaledSize +
                                         " is too large for a video; use a smaller --scale");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoWriterSize, ::testing::ValuesIn(kTooLarge),
                         [](const auto& p) { return std::string(p.param.label); });
