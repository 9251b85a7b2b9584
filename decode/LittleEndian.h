// FLIC fields are little-endian whatever the machine.
#pragma once

#include <cstdint>

// Reads single bytes, so p needs no alignment: 0x12, 0xAF gives 0xAF12.
inline std::uint16_t readWord(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readDword(const std::uint8_t* p) {
  // Widened before shifting, because p[3] promoted to int could reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
