// Why a walk over the frames stopped before its end, in the words every
// host uses: flic's messages, the C library's stop text.
#pragma once

#include <cstdint>
#include <string>

#include "hostlib/HostStream.h"

struct Stop {
  std::uint32_t frame = 0;  // the frame that could not be used; 0: no stop
  // Before or inside the frame: where the file ends; none: the frame is damaged.
  HostStream::Cut cut = HostStream::Cut::none;
  std::string reason;  // "frame 3 is damaged", "the file ends inside frame 54"
};

// The stop at frame: the file ends before or inside it, or (cut none) the
// reader cannot decode it.
inline Stop stopAt(std::uint32_t frame, HostStream::Cut cut) {
  const std::string number = std::to_string(frame);
  switch (cut) {
    case HostStream::Cut::beforeFrame:
      return {frame, cut, "the file ends before frame " + number};
    case HostStream::Cut::insideFrame:
      return {frame, cut, "the file ends inside frame " + number};
    case HostStream::Cut::none:
      break;
  }
  return {frame, cut, "frame " + number + " is damaged"};
}
