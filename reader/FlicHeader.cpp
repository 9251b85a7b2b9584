#include "reader/FlicHeader.h"

#include "decode/ChunkTypes.h"
#include "decode/LittleEndian.h"

bool isFlicSignature(const std::uint8_t* bytes) {
  const std::uint16_t magic = readWord(bytes + 4);
  return magic == FLI_MAGIC || magic == FLC_MAGIC;
}

bool parseFlicHeader(const std::uint8_t (&bytes)[FlicHeader::kSize], FlicHeader& header) {
  if (!isFlicSignature(bytes)) return false;
  header.isFlc = readWord(bytes + 4) == FLC_MAGIC;
  header.frameCount = readWord(bytes + 6);
  header.width = readWord(bytes + 8);
  header.height = readWord(bytes + 10);
  header.looped = readWord(bytes + 14) == 3;
  header.aspectX = readWord(bytes + 38);
  header.aspectY = readWord(bytes + 40);
  const std::uint32_t speed = readDword(bytes + 16);
  if (header.isFlc) {
    header.frameDelay = speed;
    // No frame can start inside the file header; writers that leave the
    // field 0 put frame 1 right behind it.
    const std::uint32_t offset = readDword(bytes + 80);
    header.frame1Offset = offset < FlicHeader::kSize ? FlicHeader::kSize : offset;
  } else {
    // 1/70 s to milliseconds, without wrapping: large speeds saturate.
    const std::uint64_t ms = static_cast<std::uint64_t>(speed) * 1000u / 70u;
    header.frameDelay = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
    header.frame1Offset = FlicHeader::kSize;
  }
  return true;
}
