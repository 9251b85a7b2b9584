/*
 * Serves reads through the caller's callbacks, seeking only when the caller's stream stands
 * elsewhere, and supplies such callbacks over a FILE. While error is set, a read delivers nothing.
 */
#include "libflic/Streams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::uint32_t VORN_CALL CallbackStream::read(void* buffer, std::uint32_t count) {
  noteCall();
  std::uint32_t delivered = 0;
  if (error.empty() && position < endOfFile()) {
    // The minimum never exceeds the 32-bit count, so the cast loses nothing: 4096 asked at
    // position 1000 of 1200 gives 200.
    const auto wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(count, endOfFile() - position));
    if (!callerPositionKnown || callerPosition != position) {
      callerPositionKnown = io.seek(io.user, position) == 0;
      if (!callerPositionKnown) error = "seek failed";
      callerPosition = position;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (error.empty() && delivered < wanted) {
      const std::size_t got = io.read(io.user, out + delivered, wanted - delivered);
      // A callback claiming more than it was asked for counts as failed, which keeps delivered
      // within wanted; bytes from earlier rounds still count.
      if (got == FLIC_IO_FAILED || got > wanted - delivered) {
        error = "read failed";
        callerPositionKnown = false;
        break;
      }
      if (got == 0) break;
      delivered += static_cast<std::uint32_t>(got);
    }
    callerPosition += delivered;
  }
  position += delivered;
  noteRead(buffer, count, delivered);
  return delivered;
}

namespace {

std::size_t fileRead(void* user, void* buffer, std::size_t count) {
  auto* file = static_cast<std::FILE*>(user);
  const std::size_t got = std::fread(buffer, 1, count, file);
  // Bytes read before an error are returned first; a later call that gets 0 with the error flag
  // set reports the failure.
  return got == 0 && std::ferror(file) != 0 ? FLIC_IO_FAILED : got;
}

int fileSeek(void* user, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return -1;
  return fseeko(static_cast<std::FILE*>(user), static_cast<off_t>(offset), SEEK_SET);
}

}  // namespace

flic_io fileCallbacks(void* file, std::uint64_t size) { return {fileRead, fileSeek, size, file}; }
