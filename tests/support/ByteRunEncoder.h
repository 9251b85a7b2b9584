// The one BYTE_RUN writer, shared by the example generator, the tests and the
// benchmark inputs: per row, the packet-count byte, then a run packet for 3 or
// more equal bytes (up to 127) and literal packets (up to 128) for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Readers never read the packet-count byte; writers either fill it in
// (capped at what a byte holds) or leave it 0.
enum class PacketCountByte { counted, zero };

namespace byterun {

// Equal bytes from x on, at most `limit`, not past `end`.
inline std::uint32_t runOfBytes(const std::uint8_t* row, std::uint32_t x, std::uint32_t end,
                                std::uint32_t limit) {
  std::uint32_t n = 1;
  while (x + n < end && n < limit && row[x + n] == row[x]) ++n;
  return n;
}

}  // namespace byterun

// Appends the BYTE_RUN payload of a picture of `height` rows of `width` bytes.
inline void appendByteRun(std::vector<std::uint8_t>& out, const std::uint8_t* picture,
                          std::uint32_t width, std::uint32_t height,
                          PacketCountByte countByte = PacketCountByte::counted) {
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = picture + static_cast<std::size_t>(y) * width;
    const std::size_t countAt = out.size();
    out.push_back(0);
    std::uint32_t packets = 0;
    std::uint32_t x = 0;
    while (x < width) {
      const std::uint32_t run = byterun::runOfBytes(row, x, width, 127);
      if (run >= 3) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[x]);
        x += run;
      } else {
        const std::uint32_t start = x;
        while (x < width && x - start < 128 &&
               (x == start || byterun::runOfBytes(row, x, width, 3) < 3))
          ++x;
        out.push_back(static_cast<std::uint8_t>(256 - (x - start)));
        out.insert(out.end(), row + start, row + x);
      }
      ++packets;
    }
    if (countByte == PacketCountByte::counted)
      out[countAt] = static_cast<std::uint8_t>(packets > 255 ? 255 : packets);
  }
}
