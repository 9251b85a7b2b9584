// The whole module as a host drives it, over a memory stream holding the
// input: the analyzer's probe, newReader, open, advance round the loop, every
// row of the picture served, every attribute tag and some unsupported ones,
// the stamp chosen and given back, and deletion through the table's first
// place. Every answer is checked against what the reader may answer.
//
// The input is the file. Header bytes 84 to 93, which the reader never
// reads, steer the harness:
//   84      number of advance calls (1 + value % 6)
//   85..90  frames per advance call ((value + 1) % 8)
//   91      bit 0: keep the stamp chosen across advances
//   92      'S': the stream delivers short reads, seeded from byte 93 (a
//           marker, so that real files replay with whole reads)
//
// The reader takes its buffers from the C heap, as it does in a host. The
// scripts run the harness with AddressSanitizer refusing blocks above
// 256 MiB (a stamp may ask for 4 GiB), so allocation failures are met too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzStream.h"
#include "decode/ChunkTypes.h"
#include "host/VornAttributeTags.h"
#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "module/ModuleExports.h"

namespace {

using fuzz::dword;
using fuzz::word;

// The harness, not the module, refuses images too big to fuzz quickly; a
// legal header may ask for 65535 x 65535. FLIC_FUZZ_MAX_PIXELS in the
// environment raises the pixel limit and lifts the width limit, for replays
// of files with large images.
struct ImageLimit {
  std::uint32_t width = 8192;
  std::uint64_t pixels = 1u << 20;
};

ImageLimit imageLimit() {
  ImageLimit limit;
  if (const char* pixels = std::getenv("FLIC_FUZZ_MAX_PIXELS")) {
    limit.width = 0xFFFF;
    limit.pixels = std::strtoull(pixels, nullptr, 0);
  }
  return limit;
}
// Stamps are read in full only up to this size.
constexpr std::uint64_t kMaxStampBytesRead = 1u << 22;

constexpr std::uint32_t kUnsupportedTags[] = {0,     1,     255,     260,        261,   263,
                                              319,   321,   16649,   16651,      16888, 16893,
                                              65792, 33024, 0x8000u, 0xFFFFFFFFu};

constexpr VornCell kUntouched = 0x5A5A5A5Au;

struct Header {
  bool valid = false;  // 128 bytes with a FLIC magic
  bool isFlc = false;
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t delay = 0;
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
};

Header readHeader(const std::uint8_t* data, std::size_t size) {
  Header h;
  if (size < 128) return h;
  const std::uint16_t magic = word(data + 4);
  if (magic != FLI_MAGIC && magic != FLC_MAGIC) return h;
  h.valid = true;
  h.isFlc = magic == FLC_MAGIC;
  h.frames = word(data + 6);
  h.width = word(data + 8);
  h.height = word(data + 10);
  h.aspectX = word(data + 38);
  h.aspectY = word(data + 40);
  const std::uint32_t speed = dword(data + 16);
  if (h.isFlc) {
    h.delay = speed;
  } else {
    const std::uint64_t ms = static_cast<std::uint64_t>(speed) * 1000u / 70u;
    h.delay = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
  }
  return h;
}

struct Knobs {
  std::uint32_t steps = 1;
  std::int32_t frames[6] = {1, 1, 1, 1, 1, 1};
  bool keepStamp = false;
  std::uint32_t shortReadSeed = 0;
  bool overReports = false;  // reads past the file header answer too much
};

Knobs readKnobs(const std::uint8_t* data, std::size_t size) {
  Knobs k;
  if (size < 92) return k;
  k.steps = 1 + data[84] % 6u;
  for (std::uint32_t i = 0; i < 6; ++i) k.frames[i] = (data[85 + i] + 1) % 8;
  k.keepStamp = (data[91] & 1) != 0;
  if (size >= 94 && data[92] == 'S') k.shortReadSeed = 0x9E3779B9u ^ data[93];
  k.overReports = size >= 94 && data[92] == 'O';
  return k;
}

VornCell attribute(VornImageReader& reader, std::uint32_t tag) {
  VornCell cell = kUntouched;
  FUZZ_CHECK(reader.getAttribute(tag, &cell) == 1);
  return cell;
}

// Reads every byte of a palette so that AddressSanitizer sees them; the sum
// goes where the optimiser cannot drop it.
volatile std::uint32_t gSink = 0;
void touch(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  gSink = sum;
}

// Reads rows into a buffer of exactly the row's size.
void readRows(VornImageReader& reader, std::uint32_t width, std::uint32_t height) {
  std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[width]);
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height;
  const bool all = bytes <= kMaxStampBytesRead;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!all && y == 16 && height > 32) y = height - 16;  // a huge stamp: its ends only
    FUZZ_CHECK(reader.readRow(static_cast<std::int32_t>(y), row.get()) == 1);
  }
  // Rows outside the picture answer 0 and write nothing.
  std::uint8_t guard[1] = {0xA5};
  for (std::int64_t y : {std::int64_t{-1}, static_cast<std::int64_t>(height),
                         std::int64_t{0x7FFFFFFF}, std::int64_t{-0x7FFFFFFF - 1}}) {
    if (y <= 0x7FFFFFFF && y >= -0x7FFFFFFFLL - 1 && (y < 0 || y >= height)) {
      FUZZ_CHECK(reader.readRow(static_cast<std::int32_t>(y), guard) == 0);
      FUZZ_CHECK(guard[0] == 0xA5);
    }
  }
}

void checkSixCube(const std::uint8_t* cube) {
  static constexpr std::uint8_t kLevels[6] = {0, 42, 85, 128, 170, 213};
  for (std::uint32_t i = 0; i < 216; ++i) {
    FUZZ_CHECK(cube[3 * i] == kLevels[i / 36]);
    FUZZ_CHECK(cube[3 * i + 1] == kLevels[i / 6 % 6]);
    FUZZ_CHECK(cube[3 * i + 2] == kLevels[i % 6]);
  }
  for (std::uint32_t i = 3 * 216; i < 768; ++i) FUZZ_CHECK(cube[i] == 0);
}

class Host {
 public:
  Host(VornImageReader& r, const Header& h)
      : reader(r), header(h), paletteCell(attribute(r, ColorMap)) {}

  // The frame palette's address never changes; any other colour map is the
  // six-cube of the stamp.
  bool onStamp() { return attribute(reader, ColorMap) != paletteCell; }

  // Everything the host may ask between frames, in the picture chosen now.
  void inspect() {
    const bool stamp = onStamp();
    const std::uint32_t w = static_cast<std::uint32_t>(attribute(reader, ImageWidth));
    const std::uint32_t h = static_cast<std::uint32_t>(attribute(reader, ImageLength));
    if (!stamp) {
      FUZZ_CHECK(w == header.width);
      FUZZ_CHECK(h == header.height);
    }
    FUZZ_CHECK(attribute(reader, BitsPerSample) == 8);
    const auto* compression = reinterpret_cast<const char*>(attribute(reader, Compression));
    FUZZ_CHECK(std::strcmp(compression, header.isFlc ? "FLC PACKBITS" : "FLI PACKBITS") == 0);
    FUZZ_CHECK(attribute(reader, PhotometricInterpretation) == 3);
    FUZZ_CHECK(attribute(reader, AnimationFlag) == 1);
    FUZZ_CHECK(attribute(reader, FrameDelay) == header.delay);
    FUZZ_CHECK(attribute(reader, FrameCount) == header.frames);
    FUZZ_CHECK(attribute(reader, AspectX) == header.aspectX);
    FUZZ_CHECK(attribute(reader, AspectY) == header.aspectY);
    for (std::uint32_t tag : kUnsupportedTags) {
      VornCell cell = kUntouched;
      FUZZ_CHECK(reader.getAttribute(tag, &cell) == 0);
      FUZZ_CHECK(cell == kUntouched);
    }
    const VornCell map = attribute(reader, ColorMap);
    const auto* colours = reinterpret_cast<const std::uint8_t*>(map);
    FUZZ_CHECK(colours != nullptr);
    touch(colours, 768);
    if (stamp) {
      checkSixCube(colours);
      FUZZ_CHECK(attribute(reader, ColorMap) == map);  // built once
    }
    readRows(reader, w, h);
  }

  // Chooses the stamp, looks at it, and (unless told to keep it) goes back
  // to the image. Refused requests change nothing.
  void visitStamp(bool keep) {
    const bool before = onStamp();
    std::uint32_t value = 0;
    FUZZ_CHECK(reader.requestAttribute(ImageLength, &value) == 0);
    FUZZ_CHECK(onStamp() == before);
    if (header.width > 1) {  // a width below the image's but not 0
      value = header.width - 1;
      FUZZ_CHECK(reader.requestAttribute(ImageWidth, &value) == 0);
      FUZZ_CHECK(onStamp() == before);
    }
    value = 0;
    const std::int32_t granted = reader.requestAttribute(ImageWidth, &value);
    const bool now = onStamp();
    if (header.width > 0) {
      if (before) FUZZ_CHECK(granted == 1 && now);
      FUZZ_CHECK(now == (granted == 1));
      if (hasStamp) FUZZ_CHECK(granted == 1);  // a stamp is never dropped
    } else {
      FUZZ_CHECK(granted == 1);      // every request is granted at width 0
      if (before) FUZZ_CHECK(!now);  // 0 is not below 0: back to the image
    }
    hasStamp = hasStamp || now;
    inspect();
    if (keep && now) return;
    // The full width or more selects the image; at width 0 a request of 0
    // would select the stamp, so ask for 1.
    value = header.width == 0 ? 1 : header.width + (header.width & 1) * 1000;
    FUZZ_CHECK(reader.requestAttribute(ImageWidth, &value) == 1);
    FUZZ_CHECK(!onStamp());
  }

  void advance(std::int32_t frames) {
    const std::int32_t held = reader.advance(frames);
    FUZZ_CHECK(held == 0 || (held >= 1 && static_cast<std::uint32_t>(held) <= header.frames));
  }

 private:
  VornImageReader& reader;
  const Header& header;
  const VornCell paletteCell;
  bool hasStamp = false;
};

// Before a successful open every operation answers 0 and touches nothing.
void checkUnopened(VornImageReader& reader, const fuzz::FuzzStream& stream) {
  const std::uint32_t calls = stream.calls;
  VornCell cell = kUntouched;
  FUZZ_CHECK(reader.getAttribute(ImageWidth, &cell) == 0);
  FUZZ_CHECK(cell == kUntouched);
  std::uint8_t guard[1] = {0xA5};
  FUZZ_CHECK(reader.readRow(0, guard) == 0);
  FUZZ_CHECK(guard[0] == 0xA5);
  std::uint32_t value = 0;
  FUZZ_CHECK(reader.requestAttribute(ImageWidth, &value) == 0);
  FUZZ_CHECK(reader.advance(1) == 0);
  FUZZ_CHECK(stream.calls == calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ImageLimit limit = imageLimit();
  if (size >= 12) {
    const std::uint32_t width = word(data + 8);
    const std::uint64_t rows = word(data + 10);
    if (width > limit.width || (width == 0 ? 1 : width) * rows > limit.pixels) return 0;
  }
  const Header header = readHeader(data, size);
  const Knobs knobs = readKnobs(data, size);

  fuzz::FuzzStream stream(data, size);
  VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
  FUZZ_CHECK(analyzer != nullptr);

  // Probe: a foreign name reads nothing; otherwise six bytes decide.
  stream.free = true;
  FUZZ_CHECK(analyzer->probe(&stream, "flic") == 0);
  FUZZ_CHECK(stream.reads == 0);
  const std::int32_t probed = analyzer->probe(&stream, nullptr);
  const bool flicMagic = size >= 6 && (word(data + 4) == FLI_MAGIC || word(data + 4) == FLC_MAGIC);
  FUZZ_CHECK(probed == (flicMagic ? 2 : 0));
  stream.free = false;
  stream.placeAtStart();
  stream.shortReads(knobs.shortReadSeed);
  if (knobs.overReports) stream.overReportFrom(128);

  {
    VornOwned<VornImageReader> reader(analyzer->newReader(&stream));
    FUZZ_CHECK(reader != nullptr);
    checkUnopened(*reader, stream);
    const std::uint32_t callsBefore = stream.calls;
    FUZZ_CHECK(reader->open(1) == 0);
    FUZZ_CHECK(stream.calls == callsBefore);

    const std::int32_t opened = reader->open(0);
    FUZZ_CHECK(opened == 0 || opened == 1);
    if (knobs.shortReadSeed == 0) FUZZ_CHECK(opened == (header.valid ? 1 : 0));
    if (opened == 0) {
      // The stream stays open; the reader touches it no more before deletion.
      stream.inAccess = false;
      checkUnopened(*reader, stream);
    } else {
      FUZZ_CHECK(!stream.inAccess);
      FUZZ_CHECK(reader->open(0) == 1);  // a second open answers at once
      Host host(*reader, header);
      host.inspect();
      host.visitStamp(knobs.keepStamp);
      for (std::uint32_t i = 0; i < knobs.steps; ++i) {
        host.advance(knobs.frames[i]);
        FUZZ_CHECK(!stream.inAccess);
        host.inspect();
        host.visitStamp(knobs.keepStamp);
      }
      // Round the loop of a short animation, then a refused count.
      if (header.frames <= 16) host.advance(static_cast<std::int32_t>(header.frames) + 1);
      host.inspect();
      FUZZ_CHECK(reader->advance(-1) == 0);
      host.visitStamp(false);
    }
  }
  FUZZ_CHECK(stream.closed);  // deletion closed the stream
  return 0;
}
