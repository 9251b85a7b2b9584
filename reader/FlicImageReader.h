// The reader of one FLIC file: parses the header at open, decodes frame
// after frame on top of the last, and serves the image or the postage stamp
// row by row with their palettes and attributes.
#pragma once

#include <cstdint>

#include "../decode/ByteAllocator.h"
#include "../decode/InputWindow.h"
#include "../decode/PostageStamp.h"
#include "../decode/Raster.h"
#include "../host/VornImageReader.h"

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

  // State of the frame walk, readable by tests and tools built on the reader.
  std::uint32_t nextFrameNumber = 0;
  std::uint32_t frame1Offset = 0;
  std::uint32_t frame2Offset = 0;
  std::uint32_t nextFrameOffset = 0;
  std::uint32_t looped = 0;

 private:
  std::int32_t decodeFrameAt(std::uint32_t position, bool& shortHeader);
  void walkChunks(std::uint32_t chunkPosition, std::uint32_t chunkCount);
  void decodeChunk(std::uint16_t type);
  const std::uint8_t* cubeColors();
  Raster imageRaster() const { return Raster{image, stride, height}; }
  void releaseBuffers();

  const ByteAllocator& allocator;
  InputWindow in;
  VornStream* stream;
  std::uint8_t* window = nullptr;
  std::uint8_t* image = nullptr;
  std::uint8_t* palette = nullptr;
  std::uint8_t* cubePalette = nullptr;
  Stamp stamp;
  std::uint32_t opened = 0;
  std::uint32_t isFlc = 0;
  std::uint32_t stampMode = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  std::uint32_t frameDelay = 0;
  std::uint32_t bitsPerPixel = 8;
  std::uint32_t frameCount = 0;
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
};
