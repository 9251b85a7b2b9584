// What a FLIC file's bytes are spent on, for flic info --verbose: its
// chunks by kind, the frame and file headers, the prefix chunk, and what
// no chunk the reader decodes accounts for. Built from the repair scan's
// walk of the bytes (repair/FlicScan.h), which the module's interfaces
// do not give.
#pragma once

#include <cstdint>
#include <vector>

#include "JsonLine.h"
#include "repair/FlicScan.h"

struct ChunkKind {
  std::uint16_t type = 0;
  std::uint64_t chunks = 0;
  std::uint64_t bytes = 0;  // headers included
};

struct ChunkStatistics {
  std::vector<ChunkKind> kinds;  // by type, only those present
  std::uint64_t frames = 0;      // frame records, the ring frame included
  std::uint64_t framesWithoutChunk = 0;
  std::uint64_t frameHeaderBytes = 0;
  std::uint64_t fileHeaderBytes = 0;
  std::uint64_t prefixBytes = 0;  // between the file header and frame 1
  // Chunks of other types, padding, damaged bytes passed over and data
  // after the last frame: the rest of the file.
  std::uint64_t otherBytes = 0;
};

// The parts add up to fileSize.
ChunkStatistics chunkStatisticsOf(const repair::ScanResult& scan, std::uint64_t fileSize);

// The statistics as flic info --json --verbose gives them.
JsonObject chunksJson(const ChunkStatistics& stats);

// As flic info --verbose prints them on standard output, one line per
// kind: every line that ends in "bytes" adds up to the file's size.
void printChunks(const ChunkStatistics& stats);
