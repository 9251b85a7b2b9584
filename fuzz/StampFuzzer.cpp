// PSTAMP payloads: the stamp's size, a new buffer from an allocator that
// refuses blocks above 1 MiB, and its pixels by byte run, copy or the
// translation of an image of exactly its size. Option bits 3-4: one to three
// stamp chunks one after another, each replacing the last.
#include "DecoderInput.h"
#include "decode/PostageStamp.h"

namespace {

volatile std::uint32_t gSink = 0;

void decodeInput(const fuzz::DecoderInput& input, fuzz::WindowOverStream& source,
                 fuzz::FuzzImage& image) {
  fuzz::LimitedAllocator allocator(1u << 20);
  Stamp stamp;
  const std::uint32_t chunks = 1 + (input.options >> 3) % 3u;
  for (std::uint32_t c = 0; c < chunks; ++c) {
    source.window.reset();
    const Stamp previous = stamp;
    decodePostageStamp(source.window, stamp, image.raster, allocator);
    source.checkFields();
    // Either a new stamp replaced the old one, or the old one stands as it was.
    FUZZ_CHECK(allocator.outstanding == (stamp.pixels != nullptr ? 1 : 0));
    if (stamp.pixels == previous.pixels) {
      FUZZ_CHECK(stamp.width == previous.width && stamp.height == previous.height);
    }
    // Every byte of the stamp lies in its buffer.
    if (stamp.pixels != nullptr) {
      const std::size_t n = static_cast<std::size_t>(stamp.width) * stamp.height;
      std::uint32_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += stamp.pixels[i];
      gSink = sum;
    }
  }
  allocator.release(stamp.pixels);
  FUZZ_CHECK(allocator.outstanding == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::decodeIntoImage(data, size, decodeInput);
}
