// Two words of the FLIC file header that the module does not answer, read
// from the header's bytes as the module read them (HostStream::head()):
// the size of the whole file (bytes 0-3, little-endian), and the flags
// (bytes 14-15), whose value 3 tells that a ring frame follows the last
// frame. Writers fill in the size; 0 means they left it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "hostlib/HostStream.h"

struct HeaderWords {
  std::optional<std::uint32_t> fileSize;  // absent when 0 or not read
  bool ringFlagged = false;
};

inline HeaderWords headerWordsOf(const HostStream& stream) {
  HeaderWords words;
  const auto& b = stream.head();
  if (stream.headBytes() >= 4) {
    const std::uint32_t size = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                               std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    if (size != 0) words.fileSize = size;
  }
  if (stream.headBytes() >= 16) words.ringFlagged = b[14] == 3 && b[15] == 0;
  return words;
}
