// A picture scaled up by a whole factor, nearest neighbour: each index
// becomes a factor x factor block, the palette stays. For --scale of the
// formats flic scales itself (video scales in its own writer).
#pragma once

#include <cstdint>

#include "hostlib/Picture.h"

// The largest side a scaled output may have: beyond it a frame's buffers
// alone would take gigabytes.
inline constexpr std::uint64_t kLargestScaledSide = 16384;

// out = in scaled by factor (1 or more); out's buffer is reused from one
// frame to the next. The caller checks the scaled size first.
void scalePicture(const Picture& in, std::uint32_t factor, Picture& out);
