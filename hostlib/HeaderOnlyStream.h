// A view of a host stream that shows the reader the file header and
// nothing more: every read after the reader's first seek (the start of
// frame 1) delivers nothing, and close leaves the stream open for the
// reader that follows. A reader opened on it parses the header and finds
// no frame to decode, so the header's sizes can be checked before any
// frame is decoded.
#pragma once

#include <cstdint>

#include "hostlib/HostStream.h"

class HeaderOnlyStream final : public VornStream {
 public:
  explicit HeaderOnlyStream(HostStream& whole) : in(whole) {}

  std::int32_t VORN_CALL open(std::int32_t mode) override {
    sought = false;
    return in.open(mode);
  }
  std::int32_t VORN_CALL beginAccess() override { return in.beginAccess(); }
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override {
    return sought ? 0 : in.read(buffer, count);
  }
  void VORN_CALL seek(std::uint32_t position, std::uint32_t origin) override {
    sought = true;
    in.seek(position, origin);
  }
  void VORN_CALL endAccess() override { in.endAccess(); }
  void VORN_CALL close() override {}

 private:
  HostStream& in;
  bool sought = false;
};
