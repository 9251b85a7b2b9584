#include "PngChunks.h"

#include <libdeflate.h>

namespace png_chunks {

std::vector<std::uint8_t> chunk(const char type[4], const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size + 12);
  put32(out, static_cast<std::uint32_t>(size));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  // The CRC covers the type and the data.
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + 4, size + 4);
  put32(out, crc);
  return out;
}

}  // namespace png_chunks
