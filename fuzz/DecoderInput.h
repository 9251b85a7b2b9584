// Input of the per-decoder harnesses, and the window they decode through.
//
//   bytes 0-1  image width (taken modulo 8193)
//   bytes 2-3  image height (lowered until width x height <= 2^16)
//   byte  4    options: bits 0-1 choose the decoder of the family,
//              bit 2 short reads, bits 3-7 harness-specific (the colour,
//              stamp and whole-image harnesses decode 1 + (options >> 3)
//              % 3 chunks in a row); bit 7 without bit 2 also makes every
//              whole read over-report its count, on top of what the
//              harness reads from it
//   bytes 5..  the stream: the chunk payload, and whatever follows it
//
// The window is a heap block of exactly 4096 bytes and everything in it past
// the bytes the stream delivered is poisoned, so a decoder that takes a byte
// the window does not hold is caught; the destination is a heap block of
// exactly its size, so a write outside it is caught too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzStream.h"
#include "decode/InputWindow.h"
#include "decode/Raster.h"

namespace fuzz {

constexpr std::size_t kDecoderPrefix = 5;
// Large enough for rows wider than the window, small enough to run fast.
constexpr std::uint32_t kMaxPixels = 1u << 16;

struct DecoderInput {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t options = 0;
  const std::uint8_t* stream = nullptr;
  std::size_t streamSize = 0;
};

inline bool splitDecoderInput(const std::uint8_t* data, std::size_t size, DecoderInput& in) {
  if (size < kDecoderPrefix) return false;
  in.width = word(data) % 8193u;
  in.height = word(data + 2);
  const std::uint32_t w = in.width == 0 ? 1 : in.width;
  if (static_cast<std::uint64_t>(w) * in.height > kMaxPixels) in.height = kMaxPixels / w;
  in.options = data[4];
  in.stream = data + kDecoderPrefix;
  in.streamSize = size - kDecoderPrefix;
  return true;
}

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A heap block of exactly size bytes (a 0-byte block has no byte to touch).
inline Block exactBlock(std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  FUZZ_CHECK(p != nullptr);
  if (size == 0) poison(p, 1);
  return Block(p);
}

// A window over a fuzz stream, reset as the chunk walk resets it at the
// start of a chunk.
class WindowOverStream {
 public:
  WindowOverStream(const DecoderInput& input, std::uint32_t stride)
      : stream(input.stream, input.streamSize), buffer(exactBlock(InputWindow::kSize)) {
    stream.free = true;
    if ((input.options & 4) != 0) stream.shortReads(0x2545F491u ^ input.options);
    if ((input.options & 0x84) == 0x80) stream.overReportFrom(0);
    stream.guardWindow(buffer.get(), buffer.get() + InputWindow::kSize);
    window.attach(buffer.get(), &stream, 2 * stride);
  }
  ~WindowOverStream() { unpoison(buffer.get(), InputWindow::kSize); }
  WindowOverStream(const WindowOverStream&) = delete;
  WindowOverStream& operator=(const WindowOverStream&) = delete;

  // After every decode the window's fields must still describe bytes it holds.
  void checkFields() const {
    const std::span<const std::uint8_t> held = window.held();
    FUZZ_CHECK(held.data() >= buffer.get());
    FUZZ_CHECK(held.size() <= InputWindow::kSize);
    FUZZ_CHECK(held.data() + held.size() <= buffer.get() + InputWindow::kSize);
  }

  FuzzStream stream;
  Block buffer;
  InputWindow window;
};

// The image the decoders write, filled with a pattern so that the stamp's
// translation has something to translate.
struct FuzzImage {
  FuzzImage(std::uint32_t width, std::uint32_t height)
      : pixels(exactBlock(static_cast<std::size_t>(width) * height)),
        raster{pixels.get(), width, height} {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i) pixels.get()[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  Block pixels;
  Raster raster;
};

// The start of the image harnesses: the input split (one too short for its
// prefix is passed over), a window over its stream and the image; then
// decode(input, source, image).
template <typename Decode>
int decodeIntoImage(const std::uint8_t* data, std::size_t size, Decode decode) {
  DecoderInput input;
  if (!splitDecoderInput(data, size, input)) return 0;
  WindowOverStream source(input, input.width);
  FuzzImage image(input.width, input.height);
  decode(input, source, image);
  return 0;
}

}  // namespace fuzz
