// The values of --fps and --delay, read exactly: a frame rate or a frame
// time becomes the fraction of a second one frame shows.
//
//   --fps 25, --fps 12.5, --fps 30000/1001      frames per second
//   --delay 40ms, --delay 0.04s, --delay 1/25   the time of one frame; a
//                                               fraction alone is seconds
//
// Either gives a frame time from 1 ms to 1 hour, reduced, with a numerator
// and denominator below 2^31 (so that every output format can hold it).
#pragma once

#include <string>

#include "hostlib/FrameDuration.h"

// Throws UsageError naming the option and the value.
FrameDuration parseFps(const std::string& text);
FrameDuration parseDelay(const std::string& text);
