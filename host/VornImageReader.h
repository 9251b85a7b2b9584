// The reader interface, one virtual operation per table place, in the
// host's order. Unnamed places keep their argument counts: the callee pops
// its arguments, so a wrong count would unbalance the host's stack.
#pragma once

#include "host/VornAbi.h"

class VORN_INTERFACE VornImageReader {
 public:
  // Place 1: the host's deleting destructor. Runs the destructor, frees the
  // memory when bit 0 of flags is set, answers the object's address.
  virtual void* VORN_CALL destroy(std::uint32_t flags) = 0;
  virtual std::int32_t VORN_CALL open(std::int32_t mode) = 0;
  virtual void VORN_CALL close() = 0;
  virtual std::int32_t VORN_CALL beginAccess() { return 1; }
  virtual void VORN_CALL endAccess() {}
  virtual std::int32_t VORN_CALL slot6() { return 0; }
  virtual std::int32_t VORN_CALL slot7() { return 0; }
  virtual std::int32_t VORN_CALL advance(std::int32_t frames) {
    (void)frames;
    return 0;
  }
  virtual std::int32_t VORN_CALL readRow(std::int32_t row, void* destination) {
    (void)row;
    (void)destination;
    return 0;
  }
  virtual std::int32_t VORN_CALL slot10(std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL getAttribute(std::uint32_t tag, VornCell* out) {
    (void)tag;
    (void)out;
    return 0;
  }
  virtual std::int32_t VORN_CALL slot12(std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL slot13(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL requestAttribute(std::uint32_t tag, const std::uint32_t* value) {
    (void)tag;
    (void)value;
    return 0;
  }
  virtual std::int32_t VORN_CALL slot15(std::uint32_t) { return 0; }
  virtual VornPair* VORN_CALL slot16(VornPair* result) {
    result->first = 0;
    result->second = 0;
    return result;
  }

 protected:
  VornImageReader() = default;
  VornImageReader(const VornImageReader&) = default;
  VornImageReader& operator=(const VornImageReader&) = default;
  ~VornImageReader() = default;  // deleted through destroy() only
};
