// The frame walk: frame header, the position of the next frame, and the
// chunk loop that hands each chunk to its decoder.
//
// Frame header (16 bytes): DWORD size, WORD type 0xF1FA, WORD chunk count,
// 8 bytes not examined. Chunk header (6 bytes): DWORD size, WORD type.
#include "decode/ChunkTypes.h"
#include "decode/ColorChunk.h"
#include "decode/DeltaChunks.h"
#include "decode/LittleEndian.h"
#include "decode/WholeImageChunks.h"
#include "host/VornStream.h"
#include "reader/FlicImageReader.h"

namespace {
constexpr std::uint32_t kFrameHeaderBytes = 16;
constexpr std::uint32_t kChunkHeaderBytes = 6;
}  // namespace

std::int32_t FlicImageReader::decodeFrame() {
  bool shortHeader = false;
  if (decodeFrameAt(walk.nextFrameOffset, shortHeader) != 0) return 1;
  if (!shortHeader || walk.frame2Offset == 0) return 0;
  // The data ends where a frame header should stand.
  if (header.frameCount == 1) return 1;  // a still picture stays as it is
  if (walk.nextFrameNumber == 1 && walk.looped) {
    // The flags promise a ring frame that the writer never wrote: play on
    // from frame 1's own chunks, as a file without a ring frame does.
    const std::uint32_t savedOffset = walk.nextFrameOffset;
    walk.looped = false;
    walk.nextFrameOffset = header.frame1Offset;
    if (decodeFrameAt(walk.nextFrameOffset, shortHeader) != 0) return 1;
    walk.looped = true;
    walk.nextFrameOffset = savedOffset;
  }
  return 0;
}

std::int32_t FlicImageReader::decodeFrameAt(std::uint32_t position, bool& shortHeader) {
  stream->seek(position, 0);
  std::uint8_t frameHead[kFrameHeaderBytes];
  const std::uint32_t got = stream->read(frameHead, kFrameHeaderBytes);
  shortHeader = got < kFrameHeaderBytes;
  if (shortHeader || readWord(frameHead + 4) != FRAME_TYPE) return 0;
  const std::uint32_t frameSize = readDword(frameHead);
  const std::uint16_t chunkCount = readWord(frameHead + 6);

  if (++walk.nextFrameNumber > header.frameCount) walk.nextFrameNumber = 1;

  // Where the next frame starts is fixed here, from the frame header alone.
  if (walk.frame2Offset == 0) {
    walk.frame2Offset = header.frame1Offset + frameSize;
    walk.nextFrameOffset = walk.frame2Offset;
  } else if (header.frameCount == 1) {
    return 1;  // a still picture: frame 1 is never applied twice
  } else if (walk.nextFrameNumber == 2) {
    walk.nextFrameOffset = walk.frame2Offset;
  } else if (walk.nextFrameNumber == 1 && !walk.looped) {
    walk.nextFrameOffset = header.frame1Offset;
  } else {
    walk.nextFrameOffset = position + frameSize;
  }

  walkChunks(position + kFrameHeaderBytes, chunkCount);
  return 1;
}

void FlicImageReader::walkChunks(std::uint32_t chunkPosition, std::uint32_t chunkCount) {
  for (std::uint32_t i = 0; i < chunkCount; ++i) {
    std::uint8_t chunkHead[kChunkHeaderBytes];
    // A chunk header the data cannot supply ends the walk; the frame stands.
    if (stream->read(chunkHead, kChunkHeaderBytes) < kChunkHeaderBytes) return;
    const std::uint32_t size = readDword(chunkHead);
    in.reset(size >= kChunkHeaderBytes ? size - kChunkHeaderBytes : 0);
    decodeChunk(readWord(chunkHead + 4));
    const std::uint32_t next = chunkPosition + size;
    stream->seek(next, 0);
    // A chunk smaller than its own header, or one whose end wraps past the
    // 32-bit range, cannot be followed: it is decoded once and ends the walk.
    // Otherwise a size of 0 would decode the same chunk up to 65535 times.
    if (size < kChunkHeaderBytes || next < chunkPosition) return;
    chunkPosition = next;
  }
}

void FlicImageReader::decodeChunk(std::uint16_t type) {
  switch (type) {
    case COLOR_256:
      decodeColorChunk(in, palette, false);
      break;
    case COLOR_64:
      decodeColorChunk(in, palette, true);
      break;
    case DELTA_FLC:
      decodeDeltaFlc(in, imageRaster());
      break;
    case DELTA_FLI:
      decodeDeltaFli(in, imageRaster());
      break;
    case BLACK:
      decodeBlack(imageRaster());
      break;
    case BYTE_RUN:
      decodeByteRun(in, imageRaster());
      break;
    case FLI_COPY:
      decodeCopy(in, imageRaster());
      break;
    case PSTAMP:
      decodePostageStamp(in, stamp, imageRaster(), allocator);
      break;
    default:
      break;  // no decoder: passed over by its size
  }
}

std::int32_t VORN_CALL FlicImageReader::advance(std::int32_t frames) {
  if (!opened || frames < 0) return 0;
  if (beginAccess() == 0) return 0;
  for (std::int32_t i = 0; i < frames; ++i) {
    if (decodeFrame() == 0) {
      endAccess();
      return 0;
    }
  }
  endAccess();
  return static_cast<std::int32_t>(walk.nextFrameNumber == 1 ? header.frameCount
                                                             : walk.nextFrameNumber - 1);
}
