#include "hostlib/ByteStream.h"

#include <algorithm>
#include <cstring>

std::int32_t VORN_CALL ByteStream::open(std::int32_t mode) {
  if (mode != 0) return 0;
  position = 0;
  return 1;
}

std::int32_t VORN_CALL ByteStream::beginAccess() {
  inAccess = true;
  return 1;
}

std::uint32_t VORN_CALL ByteStream::read(void* buffer, std::uint32_t count) {
  noteCall();
  const std::vector<std::uint8_t>& held = *bytes;
  const auto delivered =
      position >= held.size()
          ? std::uint32_t{0}
          : static_cast<std::uint32_t>(std::min<std::uint64_t>(count, held.size() - position));
  if (delivered != 0) std::memcpy(buffer, held.data() + position, delivered);
  position += delivered;
  noteRead(count, delivered, buffer);
  return delivered;
}
