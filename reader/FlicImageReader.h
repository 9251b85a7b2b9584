// The reader of one FLIC file: parses the header at open, decodes frame
// after frame on top of the last, and serves the image or the postage stamp
// row by row with their palettes and attributes.
#pragma once

#include <cstdint>

#include "decode/ByteAllocator.h"
#include "decode/InputWindow.h"
#include "decode/PostageStamp.h"
#include "decode/Raster.h"
#include "host/VornImageReader.h"
#include "reader/FlicHeader.h"

class VornStream;

class FlicImageReader final : public VornImageReader {
 public:
  explicit FlicImageReader(VornStream* stream,
                           const ByteAllocator& allocator = ByteAllocator::system());
  ~FlicImageReader();
  FlicImageReader(const FlicImageReader&) = delete;
  FlicImageReader& operator=(const FlicImageReader&) = delete;

  void* VORN_CALL destroy(std::uint32_t flags) override;
  std::int32_t VORN_CALL open(std::int32_t mode) override;
  void VORN_CALL close() override;
  std::int32_t VORN_CALL beginAccess() override;
  void VORN_CALL endAccess() override;
  std::int32_t VORN_CALL advance(std::int32_t frames) override;
  std::int32_t VORN_CALL readRow(std::int32_t row, void* destination) override;
  std::int32_t VORN_CALL getAttribute(std::uint32_t tag, VornCell* out) override;
  std::int32_t VORN_CALL requestAttribute(std::uint32_t tag, const std::uint32_t* value) override;

  // Decodes the frame at nextFrameOffset: 1 when a frame was walked (or, in
  // a file of one frame, accepted), 0 with nothing changed otherwise.
  std::int32_t decodeFrame();

  // Where the frame walk stands: frame 1 is at the header's frame1Offset,
  // frame 2 where frame 1's size says (0 until frame 1 was read).
  struct FrameWalk {
    std::uint32_t nextFrameNumber = 0;
    std::uint32_t frame2Offset = 0;
    std::uint32_t nextFrameOffset = 0;
    bool looped = false;  // frame N + 1 is a ring frame back to frame 2
  };

  // For tests and tools built on the reader.
  const FlicHeader& fileHeader() const { return header; }
  const FrameWalk& frameWalk() const { return walk; }

  // For a host that links the module in and compares each frame with the
  // one before (libflic): rows, when not null, is one span for each row of
  // the image (the header's height), owned by the host, which keeps it
  // until it passes null or releases the reader. Every later decode widens
  // each row's span to cover what it writes there (see Raster); the host
  // resets them. The postage stamp is not watched.
  void watchRows(RowSpan* rows) { writtenRows = rows; }

 private:
  std::int32_t decodeFrameAt(std::uint32_t position, bool& shortHeader);
  void walkChunks(std::uint32_t chunkPosition, std::uint32_t chunkCount);
  void decodeChunk(std::uint16_t type);
  const std::uint8_t* cubeColors();
  Raster imageRaster() const { return Raster{image, stride, header.height, writtenRows}; }
  void releaseBuffers();

  const ByteAllocator& allocator;
  InputWindow in;
  VornStream* stream;
  std::uint8_t* window = nullptr;
  std::uint8_t* image = nullptr;
  std::uint8_t* palette = nullptr;
  std::uint8_t* cubePalette = nullptr;
  RowSpan* writtenRows = nullptr;  // the host's, see watchRows
  Stamp stamp;
  FlicHeader header;
  FrameWalk walk;
  bool opened = false;
  bool stampMode = false;  // the host asked for the stamp (requestAttribute)
  // Pixels are always one byte and rows are not padded: stride equals the
  // width and bitsPerPixel is 8. Both stay named because the host asks for
  // bits per sample and the window's top-up threshold counts in rows.
  std::uint32_t stride = 0;
  std::uint32_t bitsPerPixel = 8;
};
