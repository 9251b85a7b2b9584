#include "decode/InputWindow.h"

#include <cstring>

#include "host/VornStream.h"

void InputWindow::fill(std::uint32_t target) {
  // The rest lies at or after the start of the window: memmove handles the
  // overlap.
  if (avail != 0 && cursor != window) std::memmove(window, cursor, avail);
  cursor = window;
  if (avail < target) {
    std::uint32_t got = source->read(window + avail, target - avail);
    // The module relies on the count, but never trusts it past the buffer.
    if (got > target - avail) got = target - avail;
    avail += got;
  }
  moreToCome = avail == target;
}
