// The host's byte stream. The module calls it only by table place: 7 open,
// 8 beginAccess, 9 read, 11 seek, 12 endAccess, 13 close. The other places
// exist so that the table has the host's layout; the module never calls them.
#pragma once

#include "host/VornAbi.h"

class VORN_INTERFACE VornStream {
 public:
  virtual std::int32_t VORN_CALL reserved1() { return 0; }
  virtual std::int32_t VORN_CALL reserved2() { return 0; }
  virtual std::int32_t VORN_CALL reserved3() { return 0; }
  virtual std::int32_t VORN_CALL reserved4() { return 0; }
  virtual std::int32_t VORN_CALL reserved5() { return 0; }
  virtual std::int32_t VORN_CALL reserved6() { return 0; }
  // Nonzero when opened; mode is always 0.
  virtual std::int32_t VORN_CALL open(std::int32_t mode) = 0;
  // Nonzero when the stream is ready for reads.
  virtual std::int32_t VORN_CALL beginAccess() = 0;
  // Copies up to count bytes from the current position; answers how many.
  virtual std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) = 0;
  virtual std::int32_t VORN_CALL reserved10() { return 0; }
  // Origin is always 0: position counts from the start of the data.
  virtual void VORN_CALL seek(std::uint32_t position, std::uint32_t origin) = 0;
  virtual void VORN_CALL endAccess() = 0;
  virtual void VORN_CALL close() = 0;

 protected:
  VornStream() = default;
  VornStream(const VornStream&) = default;
  VornStream& operator=(const VornStream&) = default;
  ~VornStream() = default;  // never deleted through this interface
};
