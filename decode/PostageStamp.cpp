#include "decode/PostageStamp.h"

#include "decode/ByteAllocator.h"
#include "decode/ChunkTypes.h"
#include "decode/InputWindow.h"
#include "decode/LittleEndian.h"
#include "decode/WholeImageChunks.h"

namespace {

void translateImage(InputWindow& in, const Stamp& stamp, const Raster& image) {
  // The table has a top-up of its own, exactly to 256 bytes.
  const std::uint8_t* table = in.takeExactly(256);
  if (table == nullptr) return;  // table cut short: the stamp stays zero
  // In memory order, not row by row: n is at most the bytes of either
  // picture, so both indexes stay inside their buffers.
  const std::uint32_t stampBytes = stamp.width * stamp.height;
  const std::uint32_t imageBytes = image.rowBytes * image.rows;
  const std::uint32_t n = stampBytes < imageBytes ? stampBytes : imageBytes;
  for (std::uint32_t i = 0; i < n; ++i) stamp.pixels[i] = table[image.pixels[i]];
}

}  // namespace

void decodePostageStamp(InputWindow& in, Stamp& stamp, const Raster& image,
                        const ByteAllocator& allocator) {
  if (!in.ensure(12)) return;
  const std::uint8_t* head = in.held().data();  // taken once the buffer is had
  const std::uint32_t height = readWord(head);
  const std::uint32_t width = readWord(head + 2);
  const std::uint16_t type = readWord(head + 10);

  std::uint8_t* pixels = allocator.allocate(static_cast<std::size_t>(width) * height);
  if (pixels == nullptr) return;  // keep the stamp we have
  allocator.release(stamp.pixels);
  stamp.pixels = pixels;
  stamp.width = width;
  stamp.height = height;
  in.take(12);

  const Raster destination{stamp.pixels, stamp.width, stamp.height};
  switch (type) {
    case FPS_BRUN:
      decodeByteRun(in, destination);
      break;
    case FPS_COPY:
      decodeCopy(in, destination);
      break;
    case FPS_XLAT256:
      translateImage(in, stamp, image);
      break;
    default:
      break;  // unknown method: the new stamp stays zero
  }
}
