/*
 * Accounts for a FLIC file's size by adding up what a scan of it found. chunkStatisticsOf makes
 * one pass over the scanned frames and fills a ChunkStatistics, which chunksJson and printChunks
 * then only read, so both reports show the same numbers. Bytes that no counted part explains go to
 * otherBytes, which is therefore worked out last.
 */
#include "ChunkStatistics.h"

#include <algorithm>
#include <cstdio>

#include "ChunkNames.h"
#include "hostlib/GroupedDigits.h"

namespace {
constexpr std::uint64_t kFileHeader = 128;
constexpr std::uint64_t kFrameHeader = 16;
}  // namespace

ChunkStatistics chunkStatisticsOf(const repair::ScanResult& scan, std::uint64_t fileSize) {
  ChunkStatistics stats;
  // A file shorter than a header counts only the bytes it has: 100 bytes give 100, not 128.
  stats.fileHeaderBytes = std::min(kFileHeader, fileSize);
  // A first frame at offset 200 gives a prefix of 72 bytes; at 128 there is none and the field
  // stays 0. The test also keeps the unsigned subtraction from wrapping.
  if (!scan.frames.empty() && scan.frames.front().offset > kFileHeader)
    stats.prefixBytes = scan.frames.front().offset - kFileHeader;
  for (const repair::ScannedFrame& frame : scan.frames) {
    ++stats.frames;
    if (frame.chunks.empty()) ++stats.framesWithoutChunk;
    stats.frameHeaderBytes += kFrameHeader;
    for (const repair::ScannedChunk& chunk : frame.chunks) {
      auto kind = std::find_if(stats.kinds.begin(), stats.kinds.end(),
                               [&](const ChunkKind& k) { return k.type == chunk.type; });
      // insert returns the place of the new entry, so the two lines below count into a found kind
      // and a new one alike.
      if (kind == stats.kinds.end()) kind = stats.kinds.insert(stats.kinds.end(), {chunk.type});
      ++kind->chunks;
      kind->bytes += chunk.size;
    }
  }
  // Until here the kinds stand in the order in which the scan first met them.
  std::sort(stats.kinds.begin(), stats.kinds.end(),
            [](const ChunkKind& a, const ChunkKind& b) { return a.type < b.type; });
  std::uint64_t counted = stats.fileHeaderBytes + stats.prefixBytes + stats.frameHeaderBytes;
  for (const ChunkKind& kind : stats.kinds) counted += kind.bytes;
  // The scan keeps only chunks that lie inside the file, so counted never
  // passes its size; the clamp keeps that true by construction.
  stats.otherBytes = fileSize > counted ? fileSize - counted : 0;
  return stats;
}

JsonObject chunksJson(const ChunkStatistics& stats) {
  JsonObject kinds = JsonObject::object();
  for (const ChunkKind& kind : stats.kinds)
    kinds[chunkTypeName(kind.type)] = {
        {"type", kind.type}, {"count", kind.chunks}, {"bytes", kind.bytes}};
  JsonObject chunks;
  chunks["kinds"] = kinds;
  chunks["frames"] = stats.frames;
  chunks["frames_without_chunk"] = stats.framesWithoutChunk;
  chunks["frame_header_bytes"] = stats.frameHeaderBytes;
  chunks["file_header_bytes"] = stats.fileHeaderBytes;
  chunks["prefix_bytes"] = stats.prefixBytes;
  chunks["other_bytes"] = stats.otherBytes;
  return chunks;
}

// Every line that ends in "bytes" adds up to the file's size.
void printChunks(const ChunkStatistics& stats) {
  // Only the first line printed carries the label; later ones get blanks of the same width. When
  // there are no kinds, the frame headers line carries it.
  const char* label = "  chunks        ";
  for (const ChunkKind& kind : stats.kinds) {
    std::printf("%s%-10s %3u %9s %-6s %12s bytes\n", label, chunkTypeName(kind.type), kind.type,
                groupedDigits(kind.chunks).c_str(), kind.chunks == 1 ? "chunk" : "chunks",
                groupedDigits(kind.bytes).c_str());
    label = "                ";
  }
  std::printf("%s%-14s %9s %-6s %12s bytes\n", label, "frame headers",
              groupedDigits(stats.frames).c_str(), stats.frames == 1 ? "frame" : "frames",
              groupedDigits(stats.frameHeaderBytes).c_str());
  std::printf("                %-31s %12s bytes\n", "file header",
              groupedDigits(stats.fileHeaderBytes).c_str());
  // This line and the next are left out when they are zero, which does not change the sum.
  if (stats.prefixBytes != 0)
    std::printf("                %-31s %12s bytes\n", "prefix chunk",
                groupedDigits(stats.prefixBytes).c_str());
  if (stats.otherBytes != 0)
    std::printf("                %-31s %12s bytes\n", "other (no chunk the reader reads)",
                groupedDigits(stats.otherBytes).c_str());
  std::printf("  empty frames  %s of %s without a chunk (nothing changes)\n",
              groupedDigits(stats.framesWithoutChunk).c_str(), groupedDigits(stats.frames).c_str());
}
