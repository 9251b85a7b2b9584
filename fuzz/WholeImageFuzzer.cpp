// BLACK, BYTE_RUN and FLI_COPY payloads into an image of exactly its size.
// Option bits 0-1: 0 black, 1 byte run, 2 copy, 3 all three one after
// another; bits 3-4: the chunk (or the three) repeated one to three times.
#include "DecoderInput.h"
#include "decode/WholeImageChunks.h"

namespace {

void decodeOne(fuzz::WindowOverStream& source, const Raster& image, std::uint32_t which) {
  source.window.reset();
  switch (which) {
    case 0: {
      decodeBlack(image);
      const std::size_t n = image.bytes();
      for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(image.pixels[i] == 0);
      break;
    }
    case 1:
      decodeByteRun(source.window, image);
      break;
    default:
      decodeCopy(source.window, image);
      break;
  }
  source.checkFields();
}

void decodeInput(const fuzz::DecoderInput& input, fuzz::WindowOverStream& source,
                 fuzz::FuzzImage& image) {
  const std::uint32_t kind = input.options & 3u;
  const std::uint32_t repeats = 1 + (input.options >> 3) % 3u;
  for (std::uint32_t r = 0; r < repeats; ++r) {
    if (kind == 3) {
      for (std::uint32_t which = 0; which < 3; ++which) decodeOne(source, image.raster, which);
    } else {
      decodeOne(source, image.raster, kind);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::decodeIntoImage(data, size, decodeInput);
}
