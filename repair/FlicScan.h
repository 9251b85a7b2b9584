// The repair scan: reads a FLIC file's bytes itself (not through the
// reader module, which stops at the first frame it cannot trust) and finds
// every frame record and chunk that can still be trusted, resynchronising
// on the next frame record after damage. What it finds, and every liberty
// it takes, goes into the scan's notes, in file order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repair/FlicBytes.h"

namespace repair {

// Chunk types the reader decodes; any other chunk is dropped.
bool isKnownChunkType(std::uint16_t type);
// Chunks that change the picture or the palette: a frame that lost one of
// them to damage cannot be shown exactly and is not kept.
bool changesPicture(std::uint16_t type);

struct ScannedChunk {
  std::uint32_t offset = 0;  // of its 6-byte header
  std::uint32_t size = 0;
  std::uint16_t type = 0;
};

struct ScannedFrame {
  std::uint32_t offset = 0;  // of its 16-byte header
  std::uint32_t size = 0;    // as the repaired file has it (corrected where damaged)
  std::uint16_t foundType = 0;
  std::vector<ScannedChunk> chunks;  // the chunks kept, in file order
};

struct FileHeader {
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t flags = 0;
  std::uint32_t speed = 0;  // FLI: 1/70 s ticks; FLC: milliseconds
  std::uint16_t aspectX = 0;
  std::uint16_t aspectY = 0;
  std::uint32_t frame1Offset = 0;
  std::uint32_t frame2Offset = 0;
};

struct ScanResult {
  bool flic = false;  // a FLIC header was found (or recovered)
  bool fli = false;   // FLI (0xAF11) rather than FLC
  FileHeader header;  // as the file has it
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<ScannedFrame> frames;  // every frame record kept, the ring frame included
  std::uint32_t droppedChunks = 0;
  std::uint32_t skippedBytes = 0;  // damaged bytes passed over between frames
  // For each place where damaged bytes were passed over: the index in
  // frames of the first frame behind them (at least one record was lost
  // there, and the delta frames behind it are drawn on the wrong picture).
  std::vector<std::size_t> lostBefore;
  std::vector<std::string> notes;
};

// Bounded by the file: each byte is looked at a bounded number of times
// (the resynchronising search parses a candidate only where the frame type
// stands), and the size search has a fixed budget.
ScanResult scanFlic(Bytes bytes);

}  // namespace repair
