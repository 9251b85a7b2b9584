// The repair scan over any bytes: it must end, stay inside the input, and
// every frame and chunk it keeps must lie inside the file, chunks inside
// their frames; the clean file rebuilt from it must be exactly as long as
// its header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "repair/CleanFile.h"
#include "repair/FlicScan.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::uint32_t dwordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const repair::Bytes bytes(data, size);
  const repair::ScanResult scan = repair::scanFlic(bytes);
  for (const repair::ScannedFrame& frame : scan.frames) {
    require(repair::holds(bytes, frame.offset, 16));
    for (const repair::ScannedChunk& chunk : frame.chunks) {
      require(chunk.size >= 6 && repair::holds(bytes, chunk.offset, chunk.size));
      require(chunk.offset >= frame.offset + 16 &&
              chunk.offset + chunk.size <= frame.offset + frame.size);
      require(repair::isKnownChunkType(chunk.type));
    }
  }
  if (!scan.flic || scan.frames.empty()) return 0;
  const std::vector<std::uint8_t> clean = repair::cleanFlic(bytes, scan, scan.frames.size());
  if (!clean.empty()) require(clean.size() >= 128 && dwordAt(clean, 0) == clean.size());
  return 0;
}
