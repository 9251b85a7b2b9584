// Bounds on what one file may make a host decode, so that a file of a few
// hundred bytes cannot ask for gigabytes of memory or hours of work: the
// pixels of one picture (the image, or the postage stamp as its own header
// sizes it) and the pixels of all the frames one run decodes.
//
// The largest real files hold 640 x 480 (307,200 pixels) a frame and
// 31,948,800 pixels over all their frames and the ring frame (103 frames
// of 640 x 480). The defaults lie 218 and 33 times above them.
#pragma once

#include "hostlib/GroupedDigits.h"

#include <cstdint>
#include <limits>
#include <string>

struct DecodeLimits {
  static constexpr std::uint64_t kDefaultPicturePixels = std::uint64_t{1} << 26;  // 8192 x 8192
  static constexpr std::uint64_t kDefaultTotalPixels = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t picturePixels = kDefaultPicturePixels;
  std::uint64_t totalPixels = kDefaultTotalPixels;
  // What the host's messages add to say how a limit is lifted ("; --max-pixels
  // N lifts it"), empty when it cannot be.
  std::string pictureAdvice;
  std::string totalAdvice;
};

