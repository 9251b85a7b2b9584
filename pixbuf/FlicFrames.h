// One FLIC file held in memory, read through the module frame by frame,
// each frame served as a gdk-pixbuf picture (RGB, no alpha, full size).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/Picture.h"
#include "hostlib/PlaybackPolicy.h"

using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class FlicFrames {
 public:
  // The FLIC file header's size: a file shorter than this is cut inside it.
  static constexpr std::size_t kFileHeaderBytes = 128;

  // Opens the module's reader on the bytes, frame 1 decoded. Answers null
  // with *error set when the file cannot be shown (the playback policy's
  // reasons and words): not recognised (UNKNOWN_TYPE); cut inside its
  // header, no pixels, no frames, cut before frame 1 or inside its frame
  // header, frame 1
  // damaged (CORRUPT_IMAGE; a frame 1 cut short but decoded is shown
  // alone, as far as the file goes); an image over the loader's limits
  // (INSUFFICIENT_MEMORY); a module fault or a failed read (FAILED). May
  // throw.
  static std::unique_ptr<FlicFrames> open(const FileBytes& bytes, GError** error);

  // The picture's size from the first bytes of a file (its header), before
  // the rest has arrived: false with *error set when the file would be
  // refused for its header alone (the same errors as open). May throw.
  static bool headerSize(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                         GError** error);

  const AnimationInfo& info() const { return playback->info(); }
  int width() const { return static_cast<int>(info().width); }
  int height() const { return static_cast<int>(info().height); }
  // One frame: a still picture (a header that counts none is refused).
  bool isStill() const { return info().frames == 1; }

  // Decodes the next frame (after the last, frame 1 again); false at the
  // policy's stop (the module refuses the frame, or the file ends inside or
  // before it), after which nothing follows and the frame held stays.
  bool step() { return playback->step().ok(); }

  // A new pixbuf of the frame held now (the caller owns the reference);
  // null with *error set when memory runs out or the module will not give
  // the picture, and null without an error once a step met a stop (the
  // picture held is not that frame's). May throw.
  GdkPixbuf* framePixbuf(GError** error);

 private:
  // The module's reader on the bytes, once the header is known to be fit
  // for a picture; null with *error set otherwise.
  static std::unique_ptr<Playback> openReader(const FileBytes& bytes, GError** error);

  explicit FlicFrames(std::unique_ptr<Playback> opened) : playback(std::move(opened)) {}

  std::unique_ptr<Playback> playback;
  Picture picture;  // kept, so that its rows are allocated once
};
