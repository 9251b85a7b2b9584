// One FLIC file held in memory, read through the module frame by frame,
// each frame served as a gdk-pixbuf picture (RGB, no alpha, full size).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/Animation.h"
#include "hostlib/Picture.h"

using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class FlicFrames {
 public:
  // The FLIC file header's size: a file shorter than this is cut inside it.
  static constexpr std::size_t kFileHeaderBytes = 128;

  // Opens the module's reader on the bytes, frame 1 decoded. Answers null
  // with *error set when the file cannot be shown: not recognised, cut
  // inside its header, no pixels, no frames, cut before frame 1, frame 1
  // damaged (CORRUPT_IMAGE), or an
  // image too large for a pixbuf (INSUFFICIENT_MEMORY). May throw.
  static std::unique_ptr<FlicFrames> open(const FileBytes& bytes, GError** error);

  // The picture's size from the first bytes of a file (its header), before
  // the rest has arrived: false with *error set when the file would be
  // refused for its header alone (the same errors as open). May throw.
  static bool headerSize(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                         GError** error);

  const AnimationInfo& info() const { return animation->info(); }
  int width() const { return static_cast<int>(info().width); }
  int height() const { return static_cast<int>(info().height); }
  // One frame: a still picture (a header that counts none is refused).
  bool isStill() const { return info().frames == 1; }

  // Decodes the next frame (after the last, frame 1 again); false when the
  // module refuses it as damaged or the file ends inside or before it (as
  // flic stops there), the frame held stays. After a frame 1 cut short
  // nothing follows.
  bool step() {
    if (cutMet) return false;
    if (!animation->step()) return false;
    cutMet = stepMetCut = animation->lastDecodeCut() != HostStream::Cut::none;
    return !cutMet;
  }

  // A new pixbuf of the frame held now (the caller owns the reference);
  // null with *error set when memory runs out, and null without an error
  // once a step met the end of the file (that frame's picture is partial).
  // May throw.
  GdkPixbuf* framePixbuf(GError** error);

 private:
  // The module's reader on the bytes, once the header is known to be fit
  // for a picture; null with *error set otherwise.
  static std::unique_ptr<Animation> openReader(const FileBytes& bytes, GError** error);

  explicit FlicFrames(std::unique_ptr<Animation> opened)
      : animation(std::move(opened)), cutMet(animation->lastDecodeCut() != HostStream::Cut::none) {}

  std::unique_ptr<Animation> animation;
  // The file ended inside the frame the reader decoded last: nothing
  // follows it.
  bool cutMet;
  // That frame came from a step: its partial picture is never served. A
  // frame 1 cut short is, as it is all the file holds.
  bool stepMetCut = false;
  Picture picture;  // kept, so that its rows are allocated once
};
