// The 128-byte FLIC file header, as far as the reader uses it.
//
//   0 DWORD file size (not read)   4 WORD magic (0xAF11 FLI, 0xAF12 FLC)
//   6 WORD frames    8 WORD width    10 WORD height    12 WORD depth (not read)
//  14 WORD flags (3: a ring frame follows the last frame)
//  16 DWORD speed: FLC milliseconds, FLI 1/70 s
//  38 WORD aspect x   40 WORD aspect y   80 DWORD frame 1 position (FLC only)
#pragma once

#include <cstdint>

struct FlicHeader {
  static constexpr std::uint32_t kSize = 128;

  bool isFlc = false;
  std::uint32_t frameCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool looped = false;
  std::uint32_t frameDelay = 0;  // milliseconds
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
  std::uint32_t frame1Offset = 0;
};

// What a prober reads to recognise a file: the size field and the magic.
constexpr std::uint32_t kFlicSignatureBytes = 6;

// True when the first kFlicSignatureBytes bytes carry FLI's or FLC's magic.
bool isFlicSignature(const std::uint8_t* bytes);

// False when the magic is neither FLI's nor FLC's.
bool parseFlicHeader(const std::uint8_t (&bytes)[FlicHeader::kSize], FlicHeader& header);
