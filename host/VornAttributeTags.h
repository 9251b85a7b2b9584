// The tags a host passes to getAttribute and requestAttribute. Where TIFF has
// the number, the name is TIFF's; the 0x41xx tags are the host's own.
#pragma once

#include <cstdint>

enum VornAttributeTag : std::uint32_t {
  ImageWidth = 256,
  ImageLength = 257,
  BitsPerSample = 258,
  Compression = 259,
  PhotometricInterpretation = 262,
  ColorMap = 320,
  AnimationFlag = 16650,  // 0x410A
  FrameDelay = 16889,     // milliseconds between frames
  FrameCount = 16890,
  AspectX = 16891,
  AspectY = 16892,
};
