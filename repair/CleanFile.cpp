/*
 * Rebuilds a FLIC file in memory in two passes over the scan's frames. The first adds up the exact
 * size and gives up if it or the frame count does not fit its header field; the second appends
 * each frame and fills in its header once its chunks are copied. The scan must come from the same
 * bytes, since its chunk offsets index them.
 */
#include "repair/CleanFile.h"

#include <algorithm>

namespace repair {

namespace {

void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putDword(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  putWord(out, at, value & 0xFFFF);
  putWord(out, at + 2, value >> 16);
}

constexpr std::size_t kFileHeader = 128;
constexpr std::size_t kFrameHeader = 16;
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFull;

}  // namespace

std::vector<std::uint8_t> cleanFlic(Bytes bytes, const ScanResult& scan, std::size_t frames) {
  frames = std::min(frames, scan.frames.size());
  // Summed in 64 bits so that a total past 32 bits is seen instead of wrapping.
  std::uint64_t total = kFileHeader;
  for (std::size_t i = 0; i < frames; ++i) {
    total += kFrameHeader;
    for (const ScannedChunk& chunk : scan.frames[i].chunks) total += chunk.size;
  }
  if (total > kLargestFile || frames > 0xFFFF) return {};

  std::vector<std::uint8_t> out(kFileHeader, 0);
  // The header's other fields (creator, dates) are kept as the file has them.
  std::copy_n(bytes.begin(), std::min(kFileHeader, bytes.size()), out.begin());
  // Written after the copy, so these values replace the file's own.
  putDword(out, 0, static_cast<std::uint32_t>(total));
  putWord(out, 4, scan.fli ? 0xAF11 : 0xAF12);
  putWord(out, 6, static_cast<std::uint32_t>(frames));
  putWord(out, 8, scan.width);
  putWord(out, 10, scan.height);
  putWord(out, 12, 8);
  putWord(out, 14, 0);  // no ring frame
  putDword(out, 16, scan.header.speed);
  out.reserve(static_cast<std::size_t>(total));
  std::uint32_t frame2 = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const ScannedFrame& frame = scan.frames[i];
    const std::size_t start = out.size();
    out.resize(start + kFrameHeader, 0);
    std::uint32_t size = kFrameHeader;
    for (const ScannedChunk& chunk : frame.chunks) {
      const std::size_t at = out.size();
      const Bytes piece = bytes.subspan(chunk.offset, chunk.size);
      out.insert(out.end(), piece.begin(), piece.end());
      putDword(out, at, chunk.size);  // a size cut to its frame's end
      size += chunk.size;
    }
    putDword(out, start, size);
    putWord(out, start + 4, 0xF1FA);
    putWord(out, start + 6, static_cast<std::uint32_t>(frame.chunks.size()));
    // With one 100-byte chunk in frame 1, frame 2 starts at 128 + 16 + 100 = 244.
    if (i == 1) frame2 = static_cast<std::uint32_t>(start);
  }
  // A lone frame gives the end of the file; no frames leave 0.
  if (frames == 1) frame2 = static_cast<std::uint32_t>(out.size());
  putDword(out, 80, kFileHeader);
  putDword(out, 84, frame2);
  return out;
}

}  // namespace repair
