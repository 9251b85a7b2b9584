// What a host's stream offers beside the module's interface: a way back to
// the first byte (the host rewinds before probe and before open), the last
// read error, and a count of calls the module made outside its access
// brackets (it makes none; a count above 0 is a fault worth reporting).
#pragma once

#include <cstdint>
#include <string>

#include "host/VornStream.h"

class HostStream : public VornStream {
 public:
  virtual ~HostStream() = default;

  virtual void rewind() = 0;
  // The last read error (empty when every read succeeded).
  const std::string& readError() const { return error; }
  std::uint32_t callsOutsideAccess() const { return strayCalls; }

 protected:
  HostStream() = default;
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;

  void noteCall() {
    if (!inAccess) ++strayCalls;
  }

  bool inAccess = true;  // the first calls come from probe and the reader's open
  std::uint32_t strayCalls = 0;
  std::string error;
};
