/*
 * Sets a reader up and tears it down. Opening parses the file header, points the frame walk at
 * frame 1, allocates the buffers and decodes that frame, so rows can be read at once. Later frames
 * are decoded into the same buffers, which last until destruction; closing touches only the
 * stream.
 */
#include "reader/FlicImageReader.h"

#include <new>

#include "host/VornStream.h"
#include "reader/FlicHeader.h"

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
  // Bit 0 set frees the object's memory too; clear runs only the destructor and leaves the storage
  // to the caller.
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
  // Nulled because a failed open releases here and the destructor does so again.
  window = image = palette = cubePalette = nullptr;
  stamp = Stamp{};
}

std::int32_t VORN_CALL FlicImageReader::open(std::int32_t mode) {
  if (mode != 0) return 0;
  // A repeated open succeeds without rewinding the walk.
  if (opened) return 1;
  if (stream->open(0) == 0) return 0;

  std::uint8_t bytes[FlicHeader::kSize];
  if (stream->read(bytes, sizeof bytes) != sizeof bytes) return 0;
  if (!parseFlicHeader(bytes, header)) return 0;

  // A frame2Offset of 0 tells decodeFrameAt that frame 1 is still unread.
  walk = FrameWalk{.nextFrameNumber = 1,
                   .frame2Offset = 0,
                   .nextFrameOffset = header.frame1Offset,
                   .looped = header.looped};
  stride = header.width;

  // Buffers start zeroed, so a frame 1 that does not decode shows black.
  palette = allocator.allocate(kPaletteBytes);
  image = allocator.allocate(static_cast<std::size_t>(header.height) * stride);
  window = allocator.allocate(InputWindow::kSize);
  if (palette == nullptr || image == nullptr || window == nullptr) {
    releaseBuffers();
    return 0;
  }
  in.attach(window, stream, 2 * stride);

  decodeFrame();  // open succeeds whether or not frame 1 decodes
  endAccess();
  opened = true;
  return 1;
}

void VORN_CALL FlicImageReader::close() { stream->close(); }

std::int32_t VORN_CALL FlicImageReader::beginAccess() { return stream->beginAccess(); }

void VORN_CALL FlicImageReader::endAccess() { stream->endAccess(); }
