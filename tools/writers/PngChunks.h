// PNG chunks written by hand (for the animation chunks libpng does not
// know): length, type, data and CRC, with big-endian field helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace png_chunks {

inline constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The whole chunk as it goes into the file.
std::vector<std::uint8_t> chunk(const char type[4], const std::uint8_t* data, std::size_t size);
inline std::vector<std::uint8_t> chunk(const char type[4], const std::vector<std::uint8_t>& data) {
  return chunk(type, data.data(), data.size());
}

}  // namespace png_chunks
