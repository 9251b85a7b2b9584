// DELTA_FLI and DELTA_FLC payloads into an image of exactly its size.
// Option bits 0-1: 0 FLI, 1 FLC, 2 FLI then FLC, 3 FLC then FLI.
#include <cstring>

#include "DecoderInput.h"
#include "decode/DeltaChunks.h"

namespace {

// Rows above the first row named stay as they were; a DELTA_FLC line count
// of 0 or below changes nothing at all.
void decodeOne(fuzz::WindowOverStream& source, const Raster& image, bool flc) {
  const std::size_t bytes = static_cast<std::size_t>(image.rowBytes) * image.rows;
  fuzz::Block before = fuzz::exactBlock(bytes);
  if (bytes != 0) std::memcpy(before.get(), image.pixels, bytes);
  source.window.reset();
  const auto held = source.window.held().size();
  const std::uint8_t* head = source.window.held().data();
  std::size_t untouched = 0;
  if (flc) {
    if (held >= 2 && static_cast<std::int16_t>(fuzz::word(head)) <= 0) untouched = bytes;
    decodeDeltaFlc(source.window, image);
  } else {
    if (held >= 4) {
      const std::uint64_t firstRow = fuzz::word(head);
      const std::uint64_t above = firstRow < image.rows ? firstRow : image.rows;
      untouched =
          fuzz::word(head + 2) == 0 ? bytes : static_cast<std::size_t>(above) * image.rowBytes;
    }
    decodeDeltaFli(source.window, image);
  }
  if (untouched != 0) FUZZ_CHECK(std::memcmp(before.get(), image.pixels, untouched) == 0);
  source.checkFields();
}

void decodeInput(const fuzz::DecoderInput& input, fuzz::WindowOverStream& source,
                 fuzz::FuzzImage& image) {
  switch (input.options & 3u) {
    case 0:
      decodeOne(source, image.raster, false);
      break;
    case 1:
      decodeOne(source, image.raster, true);
      break;
    case 2:
      decodeOne(source, image.raster, false);
      decodeOne(source, image.raster, true);
      break;
    default:
      decodeOne(source, image.raster, true);
      decodeOne(source, image.raster, false);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::decodeIntoImage(data, size, decodeInput);
}
