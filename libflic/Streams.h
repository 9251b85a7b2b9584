// The host stream a decoder reads through the caller's read and seek
// callbacks (bytes in memory go through hostlib's ByteStream) (a path is a FILE behind
// callbacks of the library's own). Neither throws; a failed read or seek is
// kept as the stream's read error.
#pragma once

#include <cstdint>

#include "flic/flic.h"
#include "hostlib/HostStream.h"

class CallbackStream final : public HostStream {
 public:
  explicit CallbackStream(const flic_io& callbacks) : HostStream(callbacks.size), io(callbacks) {}

  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override {}

 private:
  flic_io io;
  // Where the caller's stream stands: a seek is passed on only when a read
  // needs another position, so seeks past the end cost the caller nothing.
  std::uint64_t callerPosition = 0;
  bool callerPositionKnown = false;
};

// The callbacks over an open FILE (user is the FILE*).
flic_io fileCallbacks(void* file, std::uint64_t size);
