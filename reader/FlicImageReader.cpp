#include "FlicImageReader.h"

#include <new>

#include "../host/VornStream.h"
#include "FlicHeader.h"

namespace {
constexpr std::uint32_t kPaletteBytes = 768;
}

FlicImageReader::FlicImageReader(VornStream* hostStream, const ByteAllocator& bufferSource)
    : allocator(bufferSource), stream(hostStream) {}

FlicImageReader::~FlicImageReader() {
  close();
  releaseBuffers();
}

void* VORN_CALL FlicImageReader::destroy(std::uint32_t flags) {
  if ((flags & 1) != 0) {
    delete this;
  } else {
    this->~FlicImageReader();
  }
  return this;
}

void FlicImageReader::releaseBuffers() {
  allocator.release(window);
  allocator.release(image);
  allocator.release(palette);
  allocator.release(cubePalette);
  allocator.release(stamp.pixels);
  window = image = palette = cubePalette = nullptr;
  stamp = Stamp{};
}

std::int32_t VORN_CALL FlicImageReader::open(std::int32_t mode) {
  if (mode != 0) return 0;
  if (opened != 0) return 1;
  if (stream->open(0) == 0) return 0;

  std::uint8_t bytes[FlicHeader::kSize];
  if (stream->read(bytes, sizeof bytes) != sizeof bytes) return 0;
  FlicHeader header;
  if (!parseFlicHeader(bytes, header)) return 0;

  isFlc = header.isFlc ? 1 : 0;
  frameCount = header.frameCount;
  width = header.width;
  height = header.height;
  aspectX = header.aspectX;
  aspectY = header.aspectY;
  looped = header.looped ? 1 : 0;
  frameDelay = header.frameDelay;
  bitsPerPixel = 8;
  frame1Offset = header.frame1Offset;
  frame2Offset = 0;
  nextFrameOffset = frame1Offset;
  nextFrameNumber = 1;
  stride = (width * 8 + 7) / 8;

  // Buffers start zeroed, so a frame 1 that does not decode shows black.
  palette = allocator.allocate(kPaletteBytes);
  image = allocator.allocate(static_cast<std::size_t>(height) * stride);
  window = allocator.allocate(InputWindow::kSize);
  if (palette == nullptr || image == nullptr || window == nullptr) {
    releaseBuffers();
    return 0;
  }
  in.attach(window, stream, 2 * stride);

  decodeFrame();  // open succeeds whether or not frame 1 decodes
  endAccess();
  opened = 1;
  return 1;
}

void VORN_CALL FlicImageReader::close() { stream->close(); }

std::int32_t VORN_CALL FlicImageReader::beginAccess() { return stream->beginAccess(); }

void VORN_CALL FlicImageReader::endAccess() { stream->endAccess(); }
