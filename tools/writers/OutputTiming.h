// How long each frame of a converted animation shows, and its pixel shape:
// the settings every timed output shares.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/Animation.h"
#include "hostlib/FrameDuration.h"
#include "hostlib/PixelAspect.h"

// The time one output frame shows when every nth frame is written: each
// frame of the file shows for `given` (--fps or --delay) or else its own.
inline FrameDuration outputFrameDuration(const AnimationInfo& about, std::uint32_t every,
                                         const std::optional<FrameDuration>& given = {}) {
  const FrameDuration one = given ? *given : shownDuration(about.duration);
  return reducedDuration(one.num * every, one.den);
}

// When source frame number `frame` (from 0) starts, in whole ticks of
// 1/ticksPerSecond s: frame x duration rounded to the nearest tick (a half
// up), so a running total never drifts by more than half a tick. GIF
// counts centiseconds (100), WebP milliseconds (1000). Exact while
// 2 x frame x num x ticksPerSecond fits 128 bits (any real animation's).
std::uint64_t clockTicks(std::uint64_t frame, const FrameDuration& duration,
                         std::uint64_t ticksPerSecond);

// What a writer needs beyond the frames.
struct OutputSettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FrameDuration frame = kFastestFrame;
  std::optional<PixelAspect> aspect;
  std::optional<std::uint32_t> quality;  // WebP: lossy at this quality
  std::optional<std::uint32_t> crf;      // video: constant rate factor
  std::optional<std::uint32_t> scale;    // video: integer upscale factor
  // GIF, APNG, WebP: how many times the animation plays, 0 for ever, and
  // the palette index whose pixels show clear.
  std::uint32_t plays = 0;
  std::optional<std::uint8_t> transparent;
};
