// The module's stream over a caller's IStream. Positions count from the
// start of the IStream (WIC rewinds the stream before it hands it to a
// decoder); reads seek there first when the IStream stands elsewhere, and
// a read the IStream fails ends the data at that point, the failure kept
// for the decoder to report.
#pragma once

#include <objidl.h>

#include <cstdint>

#include "hostlib/HostStream.h"

class ComStreamSource final : public HostStream {
 public:
  // The source holds a reference on stream while it lives.
  ComStreamSource(IStream* stream, std::uint64_t size);
  ~ComStreamSource() override;

  // The size of stream's data (false when the stream cannot tell it).
  static bool sizeOf(IStream* stream, std::uint64_t& size);

  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override {}

  bool failed() const { return readFailed; }

 private:
  IStream* source;
  std::uint64_t size;
  std::uint64_t sourcePosition = UINT64_MAX;  // unknown until the first seek
  bool readFailed = false;
};
