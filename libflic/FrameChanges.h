// What changed between two frames of the same size: the rectangle of
// pixels whose index changed, the rectangle of pixels whose colour changed,
// and the range of palette entries whose colour changed.
//
// FrameMemory keeps the frame a decoder gave last, to tell what the next
// one changes. The reader notes for each row the span of columns its
// decodes wrote (FlicImageReader::watchRows on rowMarks()); outside it the
// row is the row kept, so only the spans are compared with the frame kept,
// and only the bytes that differ are copied over it: nothing is copied
// whole but the first frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/Raster.h"
#include "flic/flic.h"
#include "libflic/CountingAllocator.h"

using Palette = std::array<std::uint8_t, 768>;

struct FrameChanges {
  flic_rect changed{};
  flic_rect recoloured{};
  std::uint32_t paletteFirst = 0;
  std::uint32_t paletteCount = 0;
};

// Everything changed: the first frame a decoder gives.
FrameChanges wholeFrame(std::uint32_t width, std::uint32_t height);

class FrameMemory {
 public:
  explicit FrameMemory(const CountingAllocator& allocator) : kept(allocator), extra(allocator) {}
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  // Room for a picture of width x height, its row marks and one row of
  // scratch; false when the allocator refused. Holds no frame after.
  bool allocate(std::uint32_t width, std::uint32_t height);
  void reset();

  // height spans, one a row, for the reader to widen (see above).
  RowSpan* rowMarks() const { return reinterpret_cast<RowSpan*>(extra.data()); }
  // width bytes the caller may use for one row.
  std::uint8_t* scratchRow() const { return extra.data() + std::size_t{rows} * sizeof(RowSpan); }

  // Whether a frame is kept; forget() drops it (the next frame is then
  // kept whole and reported as the whole picture).
  bool holdsFrame() const { return holding; }
  void forget() { holding = false; }

  // One frame: begin() with its 768-byte palette, then every row from 0 to
  // height - 1 in turn, then finish(). A row comes as its indices (row())
  // or, where rowNeeded() is false (the reader did not write it: it is the
  // row kept), may come as nothing (sameRow()).
  void begin(const std::uint8_t* palette);
  bool rowNeeded(std::uint32_t y) const { return !holding || rowMarks()[y].end != 0; }
  void row(std::uint32_t y, const std::uint8_t* indices) {
    if (holding && !recolouring) {
      // Most rows of most frames: not written, or written the same, under
      // the same palette.
      RowSpan& span = rowMarks()[y];
      if (span.end == 0) return;
      const std::uint8_t* was = kept.data() + std::size_t{y} * columns + span.first;
      const std::uint8_t* now = indices + span.first;
      const std::uint32_t length = span.end - span.first;
      // A span that changed mostly changes at its start, where the writes began.
      std::uint64_t head = 0, fresh = 0;
      if (length >= 8) {
        std::memcpy(&head, was, 8);
        std::memcpy(&fresh, now, 8);
      }
      if (head == fresh && std::memcmp(was, now, length) == 0) {
        span = RowSpan{};
        return;
      }
    }
    compareRow(y, indices);
  }
  void sameRow(std::uint32_t y);
  // What the frame changed (the whole picture when none was kept before);
  // the frame is kept from here on.
  FrameChanges finish();

  // Row y of the frame kept: after finish(), the frame just given.
  const std::uint8_t* keptRow(std::uint32_t y) const {
    return kept.data() + static_cast<std::size_t>(y) * columns;
  }
  const Palette& keptPalette() const { return palette; }

 private:
  // The bounding box of the rows and column ranges added to it.
  class Bounds {
   public:
    void add(std::uint32_t y, std::uint32_t first, std::uint32_t last);
    flic_rect rect() const;

   private:
    bool empty = true;
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
  };

  void compareRow(std::uint32_t y, const std::uint8_t* indices);
  // Whether two entries of the palette kept share a colour (worked out
  // when first asked under each palette).
  bool sharedColours() {
    if (!sharingKnown) findSharing();
    return sharing;
  }
  void findSharing();
  // The colours of a row the frame did not change, under a new palette.
  void recolourRow(std::uint32_t y, const std::uint8_t* indices);
  // The colours of row now that differ from those of row was, between
  // from and to at most, into colourBounds.
  void compareColours(std::uint32_t y, const std::uint8_t* was, const std::uint8_t* now,
                      std::uint32_t from, std::uint32_t to);

  Block kept;   // the frame kept: rows packed
  Block extra;  // the row spans, then the scratch row
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  bool holding = false;
  Palette palette{};  // the frame kept's
  // The palettes as packed colours: the frame kept's, and while a frame
  // with another palette is compared, that one's.
  std::array<std::uint32_t, 256> keptColours{};
  std::array<std::uint32_t, 256> newColours{};
  std::array<std::uint8_t, 256> entryChanged{};  // 1 where newColours differs
  bool sharingKnown = false;
  bool sharing = false;
  // The frame being compared.
  bool recolouring = false;
  FrameChanges found;
  Bounds indexBounds;
  Bounds colourBounds;
};
