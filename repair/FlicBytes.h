// Little-endian fields read from a span of file bytes with the bound
// checked by the caller: every helper takes a position it has been told
// holds the whole field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace repair {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t word(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t dword(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(word(bytes, at)) |
         (static_cast<std::uint32_t>(word(bytes, at + 2)) << 16);
}

// Whether [at, at + count) lies inside bytes, without overflow.
inline bool holds(Bytes bytes, std::size_t at, std::size_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

}  // namespace repair
