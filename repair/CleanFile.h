// A FLIC file rebuilt from what a scan kept: an exact header (size, frame
// count, frame-1 and frame-2 positions, the picture's size), each kept
// frame with the frame type and its kept chunks copied byte for byte, and
// no ring frame. The reader module then plays it as far as it goes; the
// repair re-encodes what it plays.
#pragma once

#include <cstdint>
#include <vector>

#include "repair/FlicScan.h"

namespace repair {

// frames: how many of scan.frames, from the first, go in. Empty when the
// result would pass the 32-bit positions of the format.
std::vector<std::uint8_t> cleanFlic(Bytes bytes, const ScanResult& scan, std::size_t frames);

}  // namespace repair
