/*
 * Copies a read's bytes out of memory and passes each call to HostStream's bookkeeping.
 */
#include "hostlib/ByteStream.h"

#include <algorithm>
#include <cstring>

std::uint32_t VORN_CALL ByteStream::read(void* buffer, std::uint32_t count) {
  noteCall();
  // A seek may leave position past the end, where the subtraction would wrap.
  const auto delivered =
      position >= view.size()
          ? std::uint32_t{0}
          : static_cast<std::uint32_t>(std::min<std::uint64_t>(count, view.size() - position));
  if (delivered != 0) std::memcpy(buffer, view.data() + position, delivered);
  position += delivered;
  noteRead(buffer, count, delivered);
  return delivered;
}
