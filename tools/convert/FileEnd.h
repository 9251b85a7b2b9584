// Where a file ends, against what its header says: the size the writer
// wrote into the header beside the file's own, and the step from the last
// frame back to frame 1, which in a looped file walks the ring frame. A
// ring frame cut short leaves every frame whole; only the loop is lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Animation.h"
#include "hostlib/GroupedDigits.h"

struct SizeFacts {
  std::uint64_t file = 0;
  std::optional<std::uint32_t> header;  // absent when the header leaves it 0

  bool shorter() const { return header && file < *header; }
  // Bytes past the header's size (0 when it gives none).
  std::uint64_t trailing() const { return header && file > *header ? file - *header : 0; }
  // "the file is 22,761 bytes; its header says 23,126"
  std::string shortText() const;
  // "12 bytes follow the 23,126 its header gives"
  std::string trailingText() const;
};

SizeFacts sizeFactsOf(const Animation& animation);

// What the step back to frame 1 shows of the ring frame.
enum class RingFrame {
  whole,       // whole, or the file has none
  damaged,     // the reader refuses it
  endsInside,  // the file ends inside it
  endsBefore,  // the file ends where it starts
};

// The playback policy's words for the ring frame's stop (damaged, the file
// ending inside or before it); empty for whole.
std::string ringFrameText(RingFrame ring);

struct LoopBack {
  bool ring = false;            // the step walked a ring frame (it started elsewhere than frame 1)
  PlaybackStatus stop;          // the step's stop at frame 1, none when it stepped whole
  std::uint64_t ringStart = 0;  // where the ring frame stands, when ring

  // A file shorter than its header says whose ring frame starts inside it
  // ends in that ring frame, even where the module's calls do not run past
  // the end (the reader goes back to frame 1 when the ring frame's header
  // is cut).
  RingFrame ringFrame(const SizeFacts& size) const;
};

// Steps from the last frame (held now; a file of two frames or more) back
// to frame 1.
LoopBack stepBackToFrame1(Animation& animation);
