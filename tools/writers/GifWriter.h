// Animated GIF through giflib, written frame by frame as frames come:
// the first frame's palette is the global colour table and a frame whose
// palette differs carries a local one; a frame that shows the same colours
// as the one before is not written again but lengthens that frame's delay.
// A changed frame is written in whichever of these forms encodes smallest
// (each is tried): the whole frame, the rectangle around its changed
// pixels, or that rectangle with its unchanged pixels transparent (when an
// index is free for it); the whole frame is tried only when the rectangle
// covers most of it. Loops forever (NETSCAPE2.0) unless told a number of
// plays. With a transparent key every changed frame is written whole, its
// key pixels clear, and cleared again before the next (disposal to the
// background): a pixel that turns clear cannot be drawn over the frame
// before. The rectangle is found
// on the caller's thread, against the frame before; the encoding runs on
// worker threads and the images are written in order.
//
// Browsers show a delay under 2 cs as 10 cs, so no image is shown for less
// than 2 cs: a frame that comes sooner after the image before is merged
// into it (not shown), and the running clock keeps the total time true; a
// last image that would be too short lengthens the one before instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ColourIds.h"
#include "EncodePipeline.h"
#include "FrameWriter.h"
#include "OutputFile.h"
#include "hostlib/FrameDuration.h"
#include "hostlib/Picture.h"

struct GifFileType;
struct ColorMapObject;

class GifWriter final : public FrameWriter {
 public:
  // duration: the exact time each frame shows; aspectByte: the screen's
  // pixel aspect field, 0 for none; plays: times the animation plays, 0
  // for ever; key: the palette index shown clear.
  GifWriter(const std::string& path, std::uint32_t width, std::uint32_t height,
            const FrameDuration& duration, std::uint8_t aspectByte = 0, std::uint32_t plays = 0,
            std::optional<std::uint8_t> key = std::nullopt);
  ~GifWriter() override;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return images; }

  // Frames not shown because they came under 2 cs after the image before.
  std::uint32_t framesMergedForMinimumDelay() const override { return mergedShort; }

  // GIF delay in centiseconds of an image shown from source frame first
  // up to (not including) frame end: the exact start times rounded to the
  // nearest centisecond (clockTicks), so the running total stays within
  // half a centisecond of the exact time over any length of animation.
  static std::uint32_t centiseconds(std::uint64_t first, std::uint64_t end,
                                    const FrameDuration& duration);

  // A part of the screen; right and bottom are exclusive.
  struct Rectangle {
    std::uint32_t left, top, right, bottom;
    bool empty() const { return right <= left; }
  };

 private:
  // One image of the GIF: a rectangle of the screen in some colour table.
  struct Image {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::uint8_t* pixels = nullptr;  // row 0 of the rectangle
    std::size_t stride = 0;                // from one row to the next
    // With a transparent index: the same rectangle of the frame before;
    // pixels that show the colour they showed there are written as the
    // transparent index.
    const std::uint8_t* under = nullptr;
    ColourIds ids;
    std::array<std::uint8_t, 768> palette{};
    int transparent = -1;  // the index shown as transparent, or -1
  };
  // An image as it goes into the file after its control block.
  struct Encoded {
    std::vector<std::uint8_t> bytes;  // descriptor, colour table, LZW data
    int transparent = -1;
    std::uint64_t firstFrame = 0;  // the source frame it shows first
  };

  // Percent of the screen the changed rectangle must cover before the whole
  // frame is tried as well: on the corpus the whole frame never won below.
  static constexpr std::uint32_t kWholeFrameShare = 50;

  // The area of picture, reading its rows where they are.
  static Image view(const Picture& picture, const Rectangle& area);
  static bool makeUnchangedTransparent(Image& image, const Picture& before, const Picture& after);
  void start(const Picture& first);
  // Encodes image on its own, through giflib, in memory. Reads only what
  // does not change once the first frame is in: safe on any thread.
  Encoded encode(const Image& image) const;
  // The smallest encoding of after's area (before: null for frame 1).
  Encoded encodeSmallest(const Picture* before, const Picture& after, const Rectangle& area) const;
  // Takes the next image in order: the one before it now knows its delay.
  void write(Encoded& encoded);
  // Writes the pending image, shown until frame endFrame.
  void flush(std::uint64_t endFrame);
  // Adds centiseconds to the delay of the image written last.
  void lengthenLastWritten(std::uint32_t centiseconds);
  void check(int result, const char* what);

  OutputFile output;  // its path() is read on worker threads: set once, never changed
  std::uint32_t screenWidth;
  std::uint32_t screenHeight;
  FrameDuration frameDuration;
  std::uint8_t pixelAspect = 0;
  std::uint32_t playCount = 0;
  std::optional<std::uint8_t> transparentKey;
  std::uint32_t images = 0;
  std::uint32_t mergedShort = 0;
  std::uint64_t lastImageFirst = 0;  // the first frame of the image submitted last
  long lastDelayAt = -1;             // file offset of the last written image's delay
  std::uint32_t lastDelayCs = 0;
  GifFileType* gif = nullptr;
  ColorMapObject* globalMap = nullptr;
  std::array<std::uint8_t, 768> globalPalette{};
  std::shared_ptr<const Picture> shown;  // the last frame added, as the viewer shows it now
  Encoded pending;                       // written once its delay is known
  bool hasPending = false;
  std::uint64_t framesAdded = 0;
  std::unique_ptr<EncodePipeline<Encoded>> pipeline;  // last: its workers stop first
};
