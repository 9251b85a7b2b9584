// The encoder against the module: a random sequence of frames (sizes 1 to a
// few hundred, random palettes and changes of every kind) is encoded in a
// variant and profile the input picks, then played through the reader twice
// round and into frame 1 again; every picture and palette must be the one
// that went in.
//
// Input: byte 0-1 width - 1 (mod 320), byte 2 height - 1 (mod 64), byte 3
// settings (bit 0 FLI, bit 1 compatible, bit 2 no ring frame, bit 3 no
// stamp), byte 4 frames - 1 (mod 8), then per frame one operation byte and
// its arguments; a byte stream that runs out repeats as zeros.
#include <array>
#include <cstring>
#include <vector>

#include "FuzzStream.h"
#include "encode/FlicEncoder.h"
#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}
  std::uint8_t next() {
    if (left == 0) return 0;
    --left;
    return *at++;
  }
  std::uint32_t below(std::uint32_t n) {
    return n <= 1 ? 0 : (std::uint32_t{next()} | std::uint32_t{next()} << 8u) % n;
  }

 private:
  const std::uint8_t* at;
  std::size_t left;
};

using Palette = std::array<std::uint8_t, 768>;

struct Frame {
  std::vector<std::uint8_t> pixels;
  Palette palette{};
};

// One change to the picture or the palette, as the input says.
void change(Input& in, Frame& f, std::uint32_t w, std::uint32_t h, std::uint32_t& noise) {
  const std::uint8_t op = in.next();
  switch (op % 8) {
    case 0:  // unchanged
      break;
    case 1: {  // a filled rectangle
      const std::uint32_t x0 = in.below(w), y0 = in.below(h);
      const std::uint32_t x1 = x0 + 1 + in.below(w - x0), y1 = y0 + 1 + in.below(h - y0);
      const std::uint8_t v = in.next();
      for (std::uint32_t y = y0; y < y1; ++y) std::memset(&f.pixels[y * w + x0], v, x1 - x0);
      break;
    }
    case 2:  // noise over the whole picture, of few or many values
    case 3: {
      const std::uint32_t values = 1 + in.next();
      for (std::uint8_t& p : f.pixels) {
        noise = noise * 1103515245u + 12345u;
        p = static_cast<std::uint8_t>((noise >> 16) % values);
      }
      break;
    }
    case 4:  // single pixels
      for (std::uint32_t n = 1 + in.next() % 16; n > 0; --n) f.pixels[in.below(w * h)] = in.next();
      break;
    case 5:  // palette entries
      for (std::uint32_t n = 1 + in.next() % 8; n > 0; --n) f.palette[in.below(768)] = in.next();
      break;
    case 6:  // all black
      std::fill(f.pixels.begin(), f.pixels.end(), 0);
      break;
    default: {  // a row of pairs that repeat
      const std::uint32_t y = in.below(h);
      const std::uint8_t a = in.next(), b = in.next();
      for (std::uint32_t x = 0; x < w; ++x) f.pixels[y * w + x] = x % 2 ? b : a;
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint32_t w = 1 + (std::uint32_t{in.next()} | std::uint32_t{in.next()} << 8u) % 320;
  const std::uint32_t h = 1 + in.next() % 64;
  const std::uint8_t bits = in.next();
  const std::uint32_t count = 1 + in.next() % 8;

  flic::encode::Settings settings;
  settings.variant = bits & 1 ? flic::encode::Variant::fli : flic::encode::Variant::flc;
  settings.profile = bits & 2 ? flic::encode::Profile::compatible : flic::encode::Profile::smallest;
  settings.ringFrame = (bits & 4) == 0;
  settings.postageStamp = (bits & 8) == 0;
  settings.width = w;
  settings.height = h;
  const bool sixBit = (bits & 3) == 3;

  std::vector<Frame> frames;
  Frame f;
  f.pixels.resize(std::size_t{w} * h);
  std::uint32_t noise = 1;
  for (std::uint8_t& c : f.palette) c = in.next();
  for (std::uint32_t k = 0; k < count; ++k) {
    for (std::uint32_t n = 1 + in.next() % 3; n > 0; --n) change(in, f, w, h, noise);
    frames.push_back(f);
  }

  flic::encode::Encoder encoder(settings);
  FUZZ_CHECK(encoder.status() == flic::encode::Status::ok);
  for (const Frame& frame : frames)
    FUZZ_CHECK(encoder.add({frame.pixels.data(), frame.palette.data()}) ==
               flic::encode::Status::ok);
  std::vector<std::uint8_t> file;
  FUZZ_CHECK(encoder.finish(file) == flic::encode::Status::ok);
  FUZZ_CHECK(fuzz::dword(file.data()) == file.size());

  fuzz::FuzzStream stream(file.data(), file.size());
  FlicImageReader reader(&stream, ByteAllocator::system());
  FUZZ_CHECK(reader.open(0) == 1);
  std::vector<std::uint8_t> row(w);
  for (std::uint32_t step = 0; step <= 2 * count; ++step) {
    if (step != 0) FUZZ_CHECK(reader.advance(1) == static_cast<std::int32_t>(step % count + 1));
    const Frame& want = frames[step % count];
    for (std::uint32_t y = 0; y < h; ++y) {
      FUZZ_CHECK(reader.readRow(static_cast<std::int32_t>(y), row.data()) == 1);
      FUZZ_CHECK(std::memcmp(row.data(), &want.pixels[y * w], w) == 0);
    }
    VornCell cell = 0;
    FUZZ_CHECK(reader.getAttribute(ColorMap, &cell) == 1);
    const auto* palette = reinterpret_cast<const std::uint8_t*>(cell);
    for (std::size_t i = 0; i < 768; ++i) {
      const std::uint8_t c = want.palette[i];
      const std::uint8_t expected =
          sixBit ? static_cast<std::uint8_t>(std::min(63, (c + 2) / 4) * 4) : c;
      FUZZ_CHECK(palette[i] == expected);
    }
  }
  return 0;
}
