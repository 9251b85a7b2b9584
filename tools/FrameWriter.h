// Where a conversion sends its frames: one output format each. A writer
// whose encoding is costly encodes on worker threads through
// EncodePipeline (GifWriter and PngWriter show how) and writes in order.
#pragma once

#include <cstdint>

struct Picture;

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // The next frame of the output, in order.
  virtual void add(const Picture& picture) = 0;
  // Completes the output and makes it appear. Called after the last frame,
  // and also after a damaged frame ends a conversion early: the output then
  // holds the frames so far. An output never finished is removed.
  virtual void finish() = 0;
  // The images the output holds so far: a GIF merges repeated frames, the
  // others hold one image per frame added.
  virtual std::uint32_t imagesWritten() const = 0;
};
