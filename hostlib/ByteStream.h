// The host stream over bytes held in memory (a file read whole, data that
// arrived in pieces, a pipe read to its end). The stream keeps its own copy.
#pragma once

#include <cstdint>
#include <vector>

#include "hostlib/HostStream.h"

class ByteStream final : public HostStream {
 public:
  explicit ByteStream(std::vector<std::uint8_t> data)
      : HostStream(data.size()), bytes(std::move(data)) {}

  std::int32_t VORN_CALL open(std::int32_t mode) override;
  std::int32_t VORN_CALL beginAccess() override;
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override {}

 private:
  std::vector<std::uint8_t> bytes;
};
