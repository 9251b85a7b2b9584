#include "repair/FlicScan.h"

#include <algorithm>
#include <cstdio>

#include "repair/PictureSize.h"

namespace repair {

namespace {

constexpr std::uint16_t kFrameType = 0xF1FA;
constexpr std::uint16_t kPrefixType = 0xF100;
constexpr std::uint16_t kFliMagic = 0xAF11;
constexpr std::uint16_t kFlcMagic = 0xAF12;
constexpr std::size_t kFileHeader = 128;
constexpr std::size_t kFrameHeader = 16;
constexpr std::size_t kChunkHeader = 6;
// Writers pad a frame to an even size, some to a multiple of four.
constexpr std::size_t kMostPadding = 3;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string bytesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Whether remaining chunks of known types, starting at from, fill the frame
// up to its padding.
bool chunksFill(Bytes bytes, std::size_t from, std::size_t frameEnd, std::uint32_t remaining) {
  std::size_t at = from;
  for (std::uint32_t i = 0; i < remaining; ++i) {
    if (at + kChunkHeader > frameEnd) return false;
    const std::uint32_t size = dword(bytes, at);
    if (size < kChunkHeader || size > frameEnd - at || !isKnownChunkType(word(bytes, at + 4)))
      return false;
    at += size;
  }
  return frameEnd - at <= kMostPadding;
}

// Where a chunk at chunkAt whose size field is damaged really ends: the one
// position behind its header from which the frame's remaining chunks fill
// it. Searched only for frames of a few chunks, which keeps it linear.
std::optional<std::size_t> tiledEnd(Bytes bytes, std::size_t chunkAt, std::size_t frameEnd,
                                    std::uint32_t remaining) {
  constexpr std::uint32_t kMostSearched = 8;
  if (remaining == 0 || remaining > kMostSearched) return std::nullopt;
  for (std::size_t at = chunkAt + kChunkHeader; at + kChunkHeader * remaining <= frameEnd; ++at) {
    if (chunksFill(bytes, at, frameEnd, remaining)) return at;
  }
  return std::nullopt;
}

struct ChunkWalk {
  std::vector<ScannedChunk> kept;
  std::uint32_t dropped = 0;
  std::uint32_t corrected = 0;  // a last chunk whose size ran past its frame, cut to it
  bool clean = true;            // every chunk whole, of a known type, inside the frame
  bool lostPicture = false;     // a chunk that changes the picture could not be kept
  std::size_t end = 0;          // where the last chunk walked ends
};

// Walks count chunks from the frame's first, inside the frame as the file
// holds it. A chunk that runs past its frame cannot be trusted; when it is
// the frame's last, only its size field is suspect (its decoder stops by its
// own counts), so it is kept with its size cut to the frame's end.
ChunkWalk walkChunks(Bytes bytes, std::size_t frameAt, std::uint32_t frameSize,
                     std::uint16_t count) {
  ChunkWalk walk;
  const std::size_t claimedEnd = frameAt + frameSize;
  const std::size_t frameEnd = std::min(claimedEnd, bytes.size());
  std::size_t at = frameAt + kFrameHeader;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kChunkHeader > frameEnd) {
      // The frame's size or the file ends before the chunks its count names.
      walk.clean = false;
      if (claimedEnd > bytes.size()) walk.lostPicture = true;
      break;
    }
    const std::uint32_t size = dword(bytes, at);
    const std::uint16_t type = word(bytes, at + 4);
    if (size < kChunkHeader || size > frameEnd - at) {
      walk.clean = false;
      const bool last = i + 1 == count;
      const std::optional<std::size_t> realEnd =
          last ? std::nullopt : tiledEnd(bytes, at, frameEnd, count - i - 1u);
      if (realEnd && isKnownChunkType(type)) {
        // Only the size field is damaged: the chunks behind it still fill
        // the frame, so the chunk ends where they start.
        walk.kept.push_back(
            {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(*realEnd - at), type});
        ++walk.corrected;
        at = *realEnd;
        continue;
      }
      if (last && size >= kChunkHeader && isKnownChunkType(type) && claimedEnd <= bytes.size()) {
        walk.kept.push_back(
            {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(frameEnd - at), type});
        ++walk.corrected;
        at = frameEnd;
      } else {
        ++walk.dropped;
        if (changesPicture(type) || claimedEnd > bytes.size()) walk.lostPicture = true;
      }
      break;
    }
    if (isKnownChunkType(type)) {
      walk.kept.push_back({static_cast<std::uint32_t>(at), size, type});
    } else {
      walk.clean = false;
      ++walk.dropped;
    }
    at += size;
  }
  walk.end = at;
  return walk;
}

struct Candidate {
  std::uint32_t size = 0;
  std::uint16_t type = 0;
  std::uint16_t count = 0;
  ChunkWalk walk;
  bool sizeLost = false;  // the record's size was below its own header
};

std::optional<Candidate> readFrame(Bytes bytes, std::size_t at) {
  if (!holds(bytes, at, kFrameHeader)) return std::nullopt;
  Candidate frame{
      .size = dword(bytes, at), .type = word(bytes, at + 4), .count = word(bytes, at + 6)};
  // A frame record smaller than its own header is damaged, whatever it
  // says: with the frame type it is taken as a frame whose size is lost
  // (the chunks are walked up to the end of the file and tell it).
  if (frame.size < kFrameHeader) {
    if (frame.type != kFrameType) return std::nullopt;
    frame.size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - at, 0xFFFFFFFFu));
    frame.sizeLost = true;
  }
  frame.walk = walkChunks(bytes, at, frame.size, frame.count);
  return frame;
}

// A frame whose every byte can be trusted: the frame type, whole inside the
// file, its chunks whole, known and filling it up to the padding.
bool isCleanFrame(Bytes bytes, std::size_t at, const Candidate& frame) {
  return frame.type == kFrameType && !frame.sizeLost && holds(bytes, at, frame.size) &&
         frame.walk.clean && at + frame.size - frame.walk.end <= kMostPadding;
}

bool cleanFrameAt(Bytes bytes, std::size_t at) {
  const std::optional<Candidate> frame = readFrame(bytes, at);
  return frame && isCleanFrame(bytes, at, *frame);
}

// Where a frame ends, the file ends (up to the padding), or another frame
// record stands.
bool plausibleEnd(Bytes bytes, std::size_t end) {
  if (end <= bytes.size() && bytes.size() - end <= kMostPadding) return true;
  if (!holds(bytes, end, kFrameHeader)) return false;
  const std::optional<Candidate> next = readFrame(bytes, end);
  return next && (next->type == kFrameType || next->walk.clean);
}

// The first clean frame record after from, or the file's size.
std::size_t nextCleanFrame(Bytes bytes, std::size_t from) {
  for (std::size_t at = from; at + kFrameHeader <= bytes.size(); ++at) {
    if (word(bytes, at + 4) == kFrameType && cleanFrameAt(bytes, at)) return at;
  }
  return bytes.size();
}

FileHeader readHeader(Bytes bytes) {
  FileHeader header;
  if (!holds(bytes, 0, kFileHeader)) return header;
  header.size = dword(bytes, 0);
  header.magic = word(bytes, 4);
  header.frames = word(bytes, 6);
  header.width = word(bytes, 8);
  header.height = word(bytes, 10);
  header.flags = word(bytes, 14);
  header.speed = dword(bytes, 16);
  header.aspectX = word(bytes, 38);
  header.aspectY = word(bytes, 40);
  header.frame1Offset = dword(bytes, 80);
  header.frame2Offset = dword(bytes, 84);
  return header;
}

// Where frame 1 starts: FLC's frame-1 position where a frame stands there,
// else behind the file header and its prefix chunk, if any.
std::size_t firstFramePosition(Bytes bytes, const ScanResult& scan,
                               std::vector<std::string>& notes) {
  if (!scan.fli && scan.header.frame1Offset >= kFileHeader) {
    const std::optional<Candidate> frame = readFrame(bytes, scan.header.frame1Offset);
    if (frame && (frame->type == kFrameType || frame->walk.clean)) return scan.header.frame1Offset;
  }
  std::size_t at = kFileHeader;
  if (holds(bytes, at, kChunkHeader) && word(bytes, at + 4) == kPrefixType) {
    const std::uint32_t size = dword(bytes, at);
    if (size >= kChunkHeader && holds(bytes, at, size)) at += size;
  }
  if (!scan.fli && scan.header.frame1Offset != at)
    notes.push_back("header frame-1 position " + std::to_string(scan.header.frame1Offset) +
                    " corrected to " + std::to_string(at));
  return at;
}

}  // namespace

bool isKnownChunkType(std::uint16_t type) {
  switch (type) {
    case 4:
    case 7:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 18:
      return true;
    default:
      return false;
  }
}

bool changesPicture(std::uint16_t type) { return type != 18 && isKnownChunkType(type); }

ScanResult scanFlic(Bytes bytes) {
  ScanResult scan;
  scan.header = readHeader(bytes);
  if (!holds(bytes, 0, kFileHeader)) {
    scan.notes.push_back("the file is " + bytesText(bytes.size()) + ", shorter than a FLIC header");
    return scan;
  }
  const bool magicKnown = scan.header.magic == kFliMagic || scan.header.magic == kFlcMagic;
  if (!magicKnown) {
    if (nextCleanFrame(bytes, kFileHeader) != kFileHeader) {
      scan.notes.push_back("no FLIC header (magic " + hex(scan.header.magic) + ")");
      return scan;
    }
    scan.notes.push_back("header magic " + hex(scan.header.magic) +
                         " damaged; the frames behind it are taken");
  }
  scan.flic = true;
  scan.fli = scan.header.magic == kFliMagic;

  std::size_t at = firstFramePosition(bytes, scan, scan.notes);
  while (at + kFrameHeader <= bytes.size()) {
    const std::uint32_t number = static_cast<std::uint32_t>(scan.frames.size()) + 1;
    const std::string label = "frame " + std::to_string(number) + ": ";
    std::optional<Candidate> frame = readFrame(bytes, at);
    // Another frame type stands in for the frame type only where the
    // record is otherwise whole: its chunks parse and fill it, and a frame
    // (or the end of the file) follows.
    const bool standIn = frame && frame->type != kFrameType && !frame->sizeLost &&
                         frame->walk.clean && holds(bytes, at, frame->size) &&
                         at + frame->size - frame->walk.end <= kMostPadding &&
                         plausibleEnd(bytes, at + frame->size);
    if (!frame || (frame->type != kFrameType && !standIn)) {
      const std::size_t next = nextCleanFrame(bytes, at + 1);
      if (next >= bytes.size()) break;
      scan.notes.push_back("frame record at " + std::to_string(at) + " damaged; " +
                           bytesText(next - at) + " passed over to the next frame record at " +
                           std::to_string(next));
      scan.skippedBytes += static_cast<std::uint32_t>(next - at);
      if (scan.lostBefore.empty() || scan.lostBefore.back() != scan.frames.size())
        scan.lostBefore.push_back(scan.frames.size());
      at = next;
      continue;
    }
    if (standIn)
      scan.notes.push_back(label + "frame type " + hex(frame->type) + " taken as a frame (" +
                           (frame->count == 0
                                ? std::string("it holds no chunk")
                                : "its " + std::to_string(frame->count) +
                                      (frame->count == 1 ? " chunk parses" : " chunks parse")) +
                           ")");
    std::uint32_t size = frame->size;
    // A frame that runs past the end of the file with chunks lost to the cut
    // is cut short, not mis-sized: it is dropped below.
    if (frame->sizeLost || (!plausibleEnd(bytes, at + size) && !frame->walk.lostPicture)) {
      // The size is damaged: the frame ends where its chunks do, if a frame
      // stands there, or else at the next trustworthy frame record.
      std::size_t end = frame->walk.end;
      std::size_t padded = end;
      while (padded <= end + kMostPadding && !cleanFrameAt(bytes, padded) && padded < bytes.size())
        ++padded;
      if (padded > end + kMostPadding || padded > bytes.size())
        padded = nextCleanFrame(bytes, at + kFrameHeader);
      if (padded < bytes.size() || holds(bytes, at, size) == false) {
        const std::uint32_t corrected =
            static_cast<std::uint32_t>(std::min(padded, bytes.size()) - at);
        if (corrected != size || frame->sizeLost) {
          scan.notes.push_back(label + "size " + std::to_string(dword(bytes, at)) +
                               " corrected to " + std::to_string(corrected));
          size = corrected;
          frame->walk = walkChunks(bytes, at, size, frame->count);
        }
      }
    }
    if (frame->walk.lostPicture) {
      scan.notes.push_back(label + (holds(bytes, at, size) ? "a chunk that changes the picture is "
                                                             "damaged; the frame is dropped"
                                                           : "cut short by the end of the file; "
                                                             "dropped"));
      scan.droppedChunks += frame->walk.dropped;
      if (scan.lostBefore.empty() || scan.lostBefore.back() != scan.frames.size())
        scan.lostBefore.push_back(scan.frames.size());
      if (!holds(bytes, at, size)) {
        at = bytes.size();
        break;
      }
      at += size;
      continue;
    }
    if (frame->walk.dropped > 0) {
      scan.notes.push_back(label + std::to_string(frame->walk.dropped) +
                           (frame->walk.dropped == 1 ? " chunk" : " chunks") +
                           " of an unknown type or running past the frame dropped");
      scan.droppedChunks += frame->walk.dropped;
    }
    if (frame->walk.corrected > 0)
      scan.notes.push_back(label + "a chunk size that ran past the frame corrected");
    scan.frames.push_back({.offset = static_cast<std::uint32_t>(at),
                           .size = size,
                           .foundType = frame->type,
                           .chunks = std::move(frame->walk.kept)});
    at += size;
  }
  if (at < bytes.size())
    scan.notes.push_back(bytesText(bytes.size() - at) + " of trailing data dropped");

  scan.width = scan.header.width;
  scan.height = scan.header.height;
  if (scan.width == 0 || scan.height == 0) {
    const std::optional<PictureSize> found = pictureSizeFromChunks(bytes, scan.frames);
    if (found) {
      scan.notes.push_back("header size " + std::to_string(scan.width) + " x " +
                           std::to_string(scan.height) + " replaced by " +
                           std::to_string(found->width) + " x " + std::to_string(found->height) +
                           ", what the frames' chunks need");
      scan.width = found->width;
      scan.height = found->height;
    }
  }
  return scan;
}

}  // namespace repair
