/*
 * Builds FLI and FLC files in memory from raw 8-bit pictures. The encode functions turn pictures
 * or a palette into chunk payloads and keep no state. FlicEncoder wraps them: beginFrame, any
 * number of addChunk calls and endFrame for each frame, then finish once. Headers are reserved
 * first and filled in when their sizes and counts are known, so the calls must keep that order.
 * The two delta encoders look for stretches of changed units in each row and code them as skip,
 * replicate and literal packets.
 */
#include "FlicEncoder.h"

#include <stdexcept>

#include "decode/ChunkTypes.h"
#include "tests/support/ByteRunEncoder.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 128;
constexpr std::uint32_t kFrameHeaderBytes = 16;

void append(Bytes& out, const std::uint8_t* from, std::uint32_t count) {
  out.insert(out.end(), from, from + count);
}

using byterun::runOfBytes;

// Equal pixel pairs from pair p on, at most `limit`, not past pair `end`.
std::uint32_t runOfPairs(const std::uint8_t* row, std::uint32_t p, std::uint32_t end,
                         std::uint32_t limit) {
  // The pair at p counts as equal to itself, so the result is at least 1. Pairs AB AB AB CD give 3
  // from the first pair.
  std::uint32_t n = 1;
  while (p + n < end && n < limit && row[2 * (p + n)] == row[2 * p] &&
         row[2 * (p + n) + 1] == row[2 * p + 1])
    ++n;
  return n;
}

// Half open: `end` is one past the last changed unit.
struct Span {
  std::uint32_t begin;
  std::uint32_t end;
};

// Stretches of changed units; gaps shorter than `mergeGap` are taken into
// the stretch (rewriting unchanged pixels with their own value is harmless
// and can be cheaper than another packet).
template <typename Changed>
std::vector<Span> changedSpans(std::uint32_t units, std::uint32_t mergeGap, Changed changed) {
  // With a mergeGap of 3, changes at 5 and 8 form one span 5..9, while changes at 5 and 9 form
  // two, since the gap of three unchanged units ends the first.
  std::vector<Span> spans;
  std::uint32_t x = 0;
  while (x < units) {
    if (!changed(x)) {
      ++x;
      continue;
    }
    Span span{x, x + 1};
    std::uint32_t probe = x + 1;
    while (probe < units) {
      if (changed(probe)) {
        // The end moves only on a changed unit, so a span never closes with unchanged ones, even
        // when the probe has run on to the end of the row.
        span.end = probe + 1;
        ++probe;
      } else if (probe - span.end + 1 >= mergeGap) {
        break;
      } else {
        ++probe;
      }
    }
    spans.push_back(span);
    x = span.end;
  }
  return spans;
}

// One DELTA_FLI row: packets only (the caller writes the count byte).
std::uint32_t deltaFliRow(const std::uint8_t* previous, const std::uint8_t* current,
                          std::uint32_t width, std::uint32_t mergeGap, Bytes& out) {
  const auto spans =
      changedSpans(width, mergeGap, [&](std::uint32_t x) { return previous[x] != current[x]; });
  std::uint32_t packets = 0;
  // Where the decoder stands after the packets so far; skips are counted from here and not from
  // the start of the row.
  std::uint32_t column = 0;
  for (const Span& span : spans) {
    std::uint32_t skip = span.begin - column;
    // A skip of 600 becomes two empty packets of 255 and leaves 90 for the packet with data.
    // Exactly 255 still fits into the byte.
    while (skip > 255) {  // an empty literal carries a long skip
      out.push_back(255);
      out.push_back(0);
      ++packets;
      skip -= 255;
    }
    std::uint32_t x = span.begin;
    while (x < span.end) {
      out.push_back(static_cast<std::uint8_t>(skip));
      // Only the first packet of a span carries the skip; the ones after it continue where the
      // last one ended.
      skip = 0;
      const std::uint32_t run = runOfBytes(current, x, span.end, 128);
      if (run >= 3) {
        // A replicate count is stored as a negative signed byte: a run of 5 is written as 251. The
        // limit of 128 above is the largest such count, written as 128.
        out.push_back(static_cast<std::uint8_t>(256 - run));  // replicated
        out.push_back(current[x]);
        x += run;
      } else {
        const std::uint32_t start = x;
        // A literal stops before a run of three or more, so that the next round can replicate it:
        // 1 2 7 7 7 becomes the literal 1 2 and then three times 7. Its limit of 127 is the
        // largest positive signed byte.
        while (x < span.end && x - start < 127 &&
               (x == start || runOfBytes(current, x, span.end, 3) < 3))
          ++x;
        out.push_back(static_cast<std::uint8_t>(x - start));  // literal
        append(out, current + start, x - start);
      }
      ++packets;
    }
    column = span.end;
  }
  return packets;
}

// One DELTA_FLC row in pixel pairs: packets only.
std::uint32_t deltaFlcRow(const std::uint8_t* previous, const std::uint8_t* current,
                          std::uint32_t width, Bytes& out) {
  const std::uint32_t pairs = width / 2;
  // A single unchanged pair between two changed ones is rewritten along with them; two or more
  // split the span.
  const auto spans = changedSpans(pairs, 2, [&](std::uint32_t p) {
    return previous[2 * p] != current[2 * p] || previous[2 * p + 1] != current[2 * p + 1];
  });
  std::uint32_t packets = 0;
  std::uint32_t column = 0;  // in pairs
  for (const Span& span : spans) {
    // Spans count pairs but the skip byte counts pixels, so pair 150 at the start of a row means a
    // skip of 300.
    std::uint32_t skip = 2 * (span.begin - column);  // in pixels
    // 254 is the largest even value in a byte. An even step keeps the rest even and the packets on
    // pair boundaries: 300 becomes 254 and 46.
    while (skip > 254) {
      out.push_back(254);
      out.push_back(0);
      ++packets;
      skip -= 254;
    }
    std::uint32_t p = span.begin;
    while (p < span.end) {
      out.push_back(static_cast<std::uint8_t>(skip));
      skip = 0;
      const std::uint32_t run = runOfPairs(current, p, span.end, 128);
      if (run >= 3) {
        // The count is in pairs: four equal pairs are written as 252, followed by one pair, and
        // cover eight pixels.
        out.push_back(static_cast<std::uint8_t>(256 - run));
        out.push_back(current[2 * p]);
        out.push_back(current[2 * p + 1]);
        p += run;
      } else {
        const std::uint32_t start = p;
        while (p < span.end && p - start < 127 &&
               (p == start || runOfPairs(current, p, span.end, 3) < 3))
          ++p;
        out.push_back(static_cast<std::uint8_t>(p - start));
        append(out, current + 2 * start, 2 * (p - start));
      }
      ++packets;
    }
    column = span.end;
  }
  return packets;
}

}  // namespace

// The payload has a fixed size of 2 + 1 + 1 + 768 = 772 bytes. In the six-bit form a component of
// 255 is stored as 63.
Bytes encodeColor(const std::uint8_t* palette768, bool sixBitComponents) {
  Bytes out;
  out.u16(1);        // one packet
  out.push_back(0);  // skip
  out.push_back(0);  // 0 = 256 colours
  for (std::uint32_t i = 0; i < 768; ++i)
    out.push_back(sixBitComponents ? static_cast<std::uint8_t>(palette768[i] >> 2) : palette768[i]);
  return out;
}

Bytes encodeByteRun(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height) {
  Bytes out;
  appendByteRun(out, picture, width, height);
  return out;
}

Bytes encodeCopy(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height) {
  return Bytes(picture, picture + static_cast<std::size_t>(width) * height);
}

Bytes encodeDeltaFli(const std::uint8_t* previous, const std::uint8_t* current, std::uint32_t width,
                     std::uint32_t height) {
  auto rowChanged = [&](std::uint32_t y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x)
      if (previous[at + x] != current[at + x]) return true;
    return false;
  };
  std::uint32_t first = 0;
  while (first < height && !rowChanged(first)) ++first;
  Bytes out;
  // Two equal pictures give a valid chunk with no rows. Returning here also protects the search
  // for the last changed row, which has no lower limit and relies on there being one.
  if (first == height) {
    out.u16(0);
    out.u16(0);
    return out;
  }
  std::uint32_t last = height - 1;
  while (!rowChanged(last)) --last;
  out.u16(first);
  // Changes between rows 10 and 14 give the words 10 and 5. Unchanged rows in between still get a
  // packet count of 0, because this format has no way to skip rows inside the range.
  out.u16(last - first + 1);
  for (std::uint32_t y = first; y <= last; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    // A row holds at most 255 packets: fold wider gaps in until it fits.
    for (std::uint32_t mergeGap = 3;; mergeGap *= 2) {
      Bytes row;
      const std::uint32_t packets = deltaFliRow(previous + at, current + at, width, mergeGap, row);
      if (packets <= 255) {
        out.push_back(static_cast<std::uint8_t>(packets));
        out.insert(out.end(), row.begin(), row.end());
        break;
      }
    }
  }
  return out;
}

Bytes encodeDeltaFlc(const std::uint8_t* previous, const std::uint8_t* current, std::uint32_t width,
                     std::uint32_t height) {
  // Rows are coded in pixel pairs, so the last pixel of an odd row would be left out.
  if (width % 2 != 0) throw std::invalid_argument("DELTA_FLC encoder needs an even width");
  Bytes out;
  out.u16(0);  // line count, filled in below
  std::uint32_t lines = 0;
  std::uint32_t nextRow = 0;  // the row a record applies to without skip words
  Bytes row;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    row.clear();
    const std::uint32_t packets = deltaFlcRow(previous + at, current + at, width, row);
    // An unchanged row writes nothing and leaves nextRow behind; the gap is paid for by the next
    // changed row.
    if (packets == 0) continue;
    // If rows 3 and 10 changed, the first record follows a skip word of 0xFFFD (3 rows) and the
    // second one of 0xFFFA (6 rows, 4 to 9). A step of 16384 gives 0xC000, the lowest word with
    // both top bits set.
    for (std::uint32_t skip = y - nextRow; skip != 0;) {
      const std::uint32_t step = skip < 16384 ? skip : 16384;
      out.u16(0x10000u - step);  // skip word: minus the rows, top bits 11
      skip -= step;
    }
    // The top two bits mark other kinds of words, so a packet count must stay clear of them.
    if (packets >= 0x4000) throw std::length_error("too many packets in a DELTA_FLC row");
    out.u16(packets);
    out.insert(out.end(), row.begin(), row.end());
    ++lines;
    nextRow = y + 1;
  }
  if (lines > 0x7FFF) throw std::length_error("too many DELTA_FLC line records");
  // Counts line records, not picture rows: skipped rows are not in it.
  putWord(out, 0, lines);
  return out;
}

FlicEncoder::FlicEncoder(bool isFlc, std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                         std::uint32_t frameSpeed)
    : flc(isFlc),
      width(pictureWidth),
      height(pictureHeight),
      speed(frameSpeed),
      out(kHeaderBytes) {}

// Remembers where the frame header lies, as endFrame needs that place to fill it in.
void FlicEncoder::beginFrame() {
  frameStart = out.size();
  out.resize(out.size() + kFrameHeaderBytes, 0);
  chunksInFrame = 0;
}

void FlicEncoder::addChunk(std::uint16_t type, const Bytes& payload) {
  const std::size_t size = 6 + payload.size();
  // The size field covers the 6-byte header, the payload and the pad byte: 5 payload bytes make
  // 11, padded and recorded as 12, so the next chunk starts at an even distance from this one.
  const std::size_t padded = size + (size & 1);
  if (padded > 0xFFFFFFFFu) throw std::length_error("chunk too large");
  const std::size_t at = out.size();
  out.resize(at + 6);
  putDword(out, at, static_cast<std::uint32_t>(padded));
  putWord(out, at + 4, type);
  out.insert(out.end(), payload.begin(), payload.end());
  if (padded != size) out.push_back(0);
  ++chunksInFrame;
}

void FlicEncoder::endFrame() {
  putDword(out, frameStart, static_cast<std::uint32_t>(out.size() - frameStart));
  putWord(out, frameStart + 4, FRAME_TYPE);
  putWord(out, frameStart + 6, chunksInFrame);
  // The end of the first frame is the start of the second; finish stores it in the FLC header.
  if (++frames == 1) frame2Offset = static_cast<std::uint32_t>(out.size());
}

Bytes FlicEncoder::finish() {
  if (out.size() > 0xFFFFFFFFu) throw std::length_error("file too large");
  putDword(out, 0, static_cast<std::uint32_t>(out.size()));
  putWord(out, 4, flc ? FLC_MAGIC : FLI_MAGIC);
  putWord(out, 6, frames);
  putWord(out, 8, width);
  putWord(out, 10, height);
  putWord(out, 12, 8);  // bits per pixel
  putWord(out, 14, 0);  // flags: no ring frame
  putDword(out, 16, speed);
  // These fields are written for FLC only. The two offsets let a player jump straight to frame 1,
  // right behind the file header, or to frame 2.
  if (flc) {
    putWord(out, 38, 1);  // aspect x
    putWord(out, 40, 1);  // aspect y
    putDword(out, 80, kHeaderBytes);
    putDword(out, 84, frame2Offset);
  }
  return out;
}
