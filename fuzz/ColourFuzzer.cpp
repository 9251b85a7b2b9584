// COLOR_256 and COLOR_64 payloads into a palette of exactly 768 bytes.
// Option bit 0: COLOR_64; bits 3-4: one to three chunks one after another.
#include <cstring>

#include "DecoderInput.h"
#include "decode/ColorChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DecoderInput input;
  if (!fuzz::splitDecoderInput(data, size, input)) return 0;
  fuzz::WindowOverStream source(input, input.width);
  fuzz::Block palette = fuzz::exactBlock(768);
  std::memset(palette.get(), 0, 768);
  const bool sixBit = (input.options & 1) != 0;
  const std::uint32_t chunks = 1 + (input.options >> 3) % 3u;
  for (std::uint32_t c = 0; c < chunks; ++c) {
    source.window.reset();
    decodeColorChunk(source.window, palette.get(), sixBit);
    source.checkFields();
  }
  // Six-bit components are stored shifted left by two.
  if (sixBit)
    for (std::size_t i = 0; i < 768; ++i) FUZZ_CHECK((palette.get()[i] & 3) == 0);
  return 0;
}
