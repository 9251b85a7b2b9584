// The host stream over bytes held in memory (a file read whole, data that
// arrived in pieces, a pipe read to its end, a caller's buffer). The stream
// keeps the bytes alive: a vector of its own, or bytes it shares with the
// host, so that several readers of one file hold one copy; or, made over a
// view, reads bytes its maker keeps alive for as long as the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "hostlib/HostStream.h"

class ByteStream final : public HostStream {
 public:
  using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  explicit ByteStream(std::vector<std::uint8_t> data)
      : ByteStream(std::make_shared<const std::vector<std::uint8_t>>(std::move(data))) {}
  // data must not be null.
  explicit ByteStream(SharedBytes data)
      : HostStream(data->size()), view(*data), owner(std::move(data)) {}
  // Bytes the maker keeps alive and unchanged while the stream lives.
  explicit ByteStream(std::span<const std::uint8_t> bytes)
      : HostStream(bytes.size()), view(bytes) {}

  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override {}

 private:
  std::span<const std::uint8_t> view;
  SharedBytes owner;  // null for a view
};
