// Payload builders for the chunks the decoders read, on top of FlicBuilder's
// Bytes, and the small harness the decoder tests share: an input window over
// a payload, a picture with guard bytes around it, an allocator that fails on
// demand, and a reader opened over a built file.
//
//   Bytes line = brunLine({brunRun(6, 0xAA), brunLiteral({1, 2, 3, 4})});
//   Bytes delta = flcDelta({flcLine({flcSkip(3)}, {flcLiteral(0, {0x11, 0x22})})});
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/ByteAllocator.h"
#include "decode/InputWindow.h"
#include "decode/Raster.h"
#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"
#include "support/FlicBuilder.h"
#include "support/MemoryStream.h"
#include "support/TestAllocator.h"

using Calls = std::vector<std::string>;

// ---- COLOR_256 / COLOR_64 ------------------------------------------------

// One packet: skip, then the colours as red, green, blue triples. The count
// byte is the number of colours, so 256 colours give the count 0.
inline Bytes colorPacket(std::uint32_t skip, const std::vector<std::uint8_t>& rgb) {
  Bytes out;
  out.u8(skip).u8(static_cast<std::uint32_t>(rgb.size() / 3) & 0xFFu);
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

inline Bytes colorPayload(const std::vector<Bytes>& packets) {
  Bytes out;
  out.u16(static_cast<std::uint32_t>(packets.size()));
  for (const Bytes& p : packets) out.append(p);
  return out;
}

// ---- BYTE_RUN, FPS_BRUN --------------------------------------------------

// Count 0..127, then the byte written count times.
inline Bytes brunRun(std::int32_t count, std::uint32_t value) {
  return Bytes().s8(count).u8(value);
}

// Count -n, then n bytes copied as they stand (n = 1..128).
inline Bytes brunLiteral(const std::vector<std::uint8_t>& values) {
  Bytes out;
  out.s8(-static_cast<std::int32_t>(values.size()));
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

// A compressed line: the packet-count byte (never read) and the packets.
inline Bytes brunLine(const std::vector<Bytes>& packets, std::uint32_t countByte = 0) {
  Bytes out;
  out.u8(countByte);
  for (const Bytes& p : packets) out.append(p);
  return out;
}

// ---- DELTA_FLI -----------------------------------------------------------

// Column skip, count 0..127, the literal pixels.
inline Bytes fliLiteral(std::uint32_t skip, const std::vector<std::uint8_t>& values) {
  Bytes out;
  out.u8(skip).s8(static_cast<std::int32_t>(values.size()));
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

// Column skip, count -pixels (1..128), the one pixel.
inline Bytes fliRun(std::uint32_t skip, std::int32_t pixels, std::uint32_t value) {
  return Bytes().u8(skip).s8(-pixels).u8(value);
}

inline Bytes fliLine(const std::vector<Bytes>& packets) {
  Bytes out;
  out.u8(static_cast<std::uint32_t>(packets.size()));
  for (const Bytes& p : packets) out.append(p);
  return out;
}

inline Bytes fliDelta(std::uint32_t linesToSkip, const std::vector<Bytes>& lines) {
  Bytes out;
  out.u16(linesToSkip).u16(static_cast<std::uint32_t>(lines.size()));
  for (const Bytes& l : lines) out.append(l);
  return out;
}

// ---- DELTA_FLC -----------------------------------------------------------

// Column skip, count = pairs (0..127), the 2 x count pixels.
inline Bytes flcLiteral(std::uint32_t skip, const std::vector<std::uint8_t>& values) {
  Bytes out;
  out.u8(skip).s8(static_cast<std::int32_t>(values.size() / 2));
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

// Column skip, count -pairs (1..128), the pair.
inline Bytes flcPairs(std::uint32_t skip, std::int32_t pairs, std::uint32_t first,
                      std::uint32_t second) {
  return Bytes().u8(skip).s8(-pairs).u8(first).u8(second);
}

// Opcode words.
inline Bytes flcSkip(std::int32_t rows) { return Bytes().s16(-rows); }
inline Bytes flcLastByte(std::uint32_t value) { return Bytes().u16(0x8000u | (value & 0xFFu)); }

// Opcode words, then the packet-count word, then the packets.
inline Bytes flcLine(const std::vector<Bytes>& opcodes, const std::vector<Bytes>& packets) {
  Bytes out;
  for (const Bytes& o : opcodes) out.append(o);
  out.u16(static_cast<std::uint32_t>(packets.size()));
  for (const Bytes& p : packets) out.append(p);
  return out;
}

inline Bytes flcDelta(const std::vector<Bytes>& lines) {
  Bytes out;
  out.u16(static_cast<std::uint32_t>(lines.size()));
  for (const Bytes& l : lines) out.append(l);
  return out;
}

// ---- PSTAMP --------------------------------------------------------------

// The 12 leading bytes: height, width, a word never read, the sub-chunk's
// size (never read) and its type.
inline Bytes stampHead(std::uint32_t height, std::uint32_t width, std::uint32_t type,
                       std::uint32_t unread = 0, std::uint32_t subSize = 0) {
  return Bytes().u16(height).u16(width).u16(unread).u32(subSize).u16(type);
}

// ---- Harness -------------------------------------------------------------

// What the window holds outside the bytes delivered, so that a read past
// avail shows up in what a decoder writes.
constexpr std::uint8_t kStale = 0xEE;

// An input window over a stream that holds `bytes`, reset as the chunk walk
// does at the start of a chunk. threshold is twice the image's stride; the
// stream delivers at most maxRead bytes per read; the window holds at most
// capacity bytes (see Feed).
struct WindowOver {
  WindowOver(const Bytes& bytes, std::uint32_t threshold, std::uint32_t maxRead = 0xFFFFFFFFu,
             std::uint32_t capacity = InputWindow::kSize)
      : stream(bytes) {
    stream.maxReadChunk = maxRead;
    in.attach(buffer.data(), &stream, threshold, capacity);
    in.reset();
  }
  WindowOver(const WindowOver&) = delete;
  WindowOver& operator=(const WindowOver&) = delete;

  // Bytes taken from the window since the reset, across top-ups.
  std::size_t consumed() const { return stream.position - in.held().size(); }

  MemoryStream stream;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(InputWindow::kSize, kStale);
  InputWindow in;
};

// The two ways a packet loop is fed. Padded: the stream holds a window's
// worth of the next chunk behind a whole payload, so every packet of it is
// held whole and goes through the loop's unchecked path. Starved: the window
// holds one byte less than the longest packet, so no packet ever does and
// every field is checked (and topped up) on its own. A decoder must answer
// the same either way.
enum class Feed { padded, starved };

inline const char* feedName(Feed feed) { return feed == Feed::padded ? "padded" : "starved"; }

// What the stream holds for a chunk: the payload, then bytes of the next
// chunk (16, or a window's worth when padded), all cut at dataEndsAt unless
// that is SIZE_MAX.
inline Bytes chunkData(const Bytes& payload, std::size_t dataEndsAt, bool padded = false) {
  Bytes data = payload;
  data.repeat(0x33, padded ? InputWindow::kSize : 16);
  if (dataEndsAt != SIZE_MAX) data.resize(dataEndsAt);
  return data;
}

// A window over the chunk's data, fed as `feed` says, for a loop whose
// longest packet takes longestPacket bytes.
struct FedWindow : WindowOver {
  FedWindow(const Bytes& payload, std::size_t dataEndsAt, std::uint32_t threshold, Feed feed,
            std::uint32_t longestPacket)
      : WindowOver(chunkData(payload, dataEndsAt, feed == Feed::padded), threshold, 0xFFFFFFFFu,
                   feed == Feed::padded ? InputWindow::kSize : longestPacket - 1) {}
};

// A picture of rows x width bytes inside a buffer with guard bytes on both
// sides; every byte starts as `fill`.
struct GuardedPicture {
  static constexpr std::size_t kGuard = 64;
  static constexpr std::uint8_t kGuardByte = 0xA5;

  GuardedPicture(std::uint32_t pictureWidth, std::uint32_t pictureRows, std::uint8_t fill = 0x5A)
      : width(pictureWidth),
        rows(pictureRows),
        bytes(2 * kGuard + std::size_t{pictureWidth} * pictureRows, kGuardByte) {
    std::memset(bytes.data() + kGuard, fill, std::size_t{width} * rows);
  }

  Raster raster() { return Raster{bytes.data() + kGuard, width, rows}; }
  std::vector<std::uint8_t> pixels() const {
    return {bytes.begin() + kGuard, bytes.end() - static_cast<std::ptrdiff_t>(kGuard)};
  }
  std::uint8_t at(std::uint32_t row, std::uint32_t column) const {
    return bytes[kGuard + std::size_t{row} * width + column];
  }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte) return false;
    return true;
  }

  std::uint32_t width;
  std::uint32_t rows;
  std::vector<std::uint8_t> bytes;
};

// Bytes placed into a picture of `width` bytes per row.
struct Write {
  std::uint32_t row;
  std::uint32_t column;
  std::vector<std::uint8_t> values;
};

inline std::vector<std::uint8_t> withWrites(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                            const std::vector<Write>& writes) {
  for (const Write& w : writes)
    for (std::size_t i = 0; i < w.values.size(); ++i)
      pixels[std::size_t{w.row} * width + w.column + i] = w.values[i];
  return pixels;
}

// A reader opened over a built file.
struct OpenReader {
  explicit OpenReader(std::vector<std::uint8_t> file,
                      const ByteAllocator& allocator = ByteAllocator::system())
      : stream(std::move(file)), reader(&stream, allocator) {
    opened = reader.open(0);
  }
  OpenReader(const OpenReader&) = delete;
  OpenReader& operator=(const OpenReader&) = delete;

  VornCell attribute(std::uint32_t tag) {
    VornCell cell = 0xDEAD;
    answer = reader.getAttribute(tag, &cell);
    return cell;
  }

  bool selectStamp() {
    const std::uint32_t zero = 0;
    return reader.requestAttribute(ImageWidth, &zero) == 1;
  }

  // Rows 0 to count - 1 of the selected picture, `width` bytes each; every
  // readRow must answer 1.
  std::vector<std::uint8_t> rows(std::uint32_t count, std::uint32_t width) {
    std::vector<std::uint8_t> out(std::size_t{count} * width);
    for (std::uint32_t r = 0; r < count; ++r)
      EXPECT_EQ(reader.readRow(static_cast<std::int32_t>(r), out.data() + std::size_t{r} * width),
                1)
          << "row " << r;
    return out;
  }

  // The reads the reader made, in order.
  std::vector<std::string> reads() const {
    std::vector<std::string> out;
    for (const std::string& call : stream.calls)
      if (call.rfind("read(", 0) == 0) out.push_back(call);
    return out;
  }

  MemoryStream stream;
  FlicImageReader reader;
  std::int32_t opened = 0;
  std::int32_t answer = 0;
};

// A file of one frame holding the given chunks.
inline std::vector<std::uint8_t> oneFrameFile(const HeaderFields& header,
                                              const std::vector<Bytes>& chunks) {
  return flicFile(header, {frame(chunks)});
}
