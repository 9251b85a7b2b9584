// The host stream over bytes held in memory (a file read whole, data that
// arrived in pieces, a pipe read to its end). The stream keeps the bytes
// alive: a vector of its own, or bytes it shares with the host, so that
// several readers of one file hold one copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/HostStream.h"

class ByteStream final : public HostStream {
 public:
  using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  explicit ByteStream(std::vector<std::uint8_t> data)
      : ByteStream(std::make_shared<const std::vector<std::uint8_t>>(std::move(data))) {}
  // data must not be null.
  explicit ByteStream(SharedBytes data) : HostStream(data->size()), bytes(std::move(data)) {}

  std::int32_t VORN_CALL open(std::int32_t mode) override;
  std::int32_t VORN_CALL beginAccess() override;
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override {}

 private:
  SharedBytes bytes;
};
