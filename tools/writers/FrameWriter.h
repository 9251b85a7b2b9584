// Where a conversion sends its frames: one output format each. A writer
// whose encoding is costly encodes on worker threads through
// EncodePipeline (GifWriter and PngWriter show how) and writes in order.
//
// Every picture added has the size the writer was made for (the width and
// height of its OutputSettings, or of its constructor) and width x height
// indices: the writers size their buffers once and compare each frame
// with the one before, row by row. A conversion keeps to it (ConvertJob
// fits a picture that changes size); a writer that holds buffers of that
// size (GIF, APNG, video) checks it once per frame with checkFrameSize
// rather than reading or writing past them.
#pragma once

#include <cstdint>
#include <string>

#include "ToolError.h"
#include "WriteError.h"
#include "hostlib/Picture.h"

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
  // Frames not shown because they came sooner after the image before than
  // the format shows an image (a GIF's 2 cs); 0 for the others.
  virtual std::uint32_t framesMergedForMinimumDelay() const { return 0; }
};

// What a writer of width x height to path does with each picture: throws
// ToolError for a picture of another size.
inline void checkFrameSize(const std::string& path, const Picture& picture, std::uint32_t width,
                           std::uint32_t height) {
  if (picture.width == width && picture.height == height) return;
  throw writeError(path, "a frame of " + std::to_string(picture.width) + " x " +
                             std::to_string(picture.height) + " in an output of " +
                             std::to_string(width) + " x " + std::to_string(height));
}
