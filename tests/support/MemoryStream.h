// A memory-backed host stream for tests. It records every call the module
// makes on it, so that tests can assert exact call sequences, and it can
// misbehave on request: short reads, a failing open or beginAccess, data
// that ends early.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/VornStream.h"

class MemoryStream final : public VornStream {
 public:
  explicit MemoryStream(std::vector<std::uint8_t> bytes = {}) : data(std::move(bytes)) {}

  // Behaviour switches.
  std::uint32_t maxReadChunk = 0xFFFFFFFFu;  // deliver at most this much per read
  std::uint32_t openResult = 1;
  std::uint32_t beginAccessResult = 1;
  std::size_t endsAt = SIZE_MAX;  // the data seems to end here

  // One line per call, for example "open(0)", "read(128)=128", "seek(144,0)".
  std::vector<std::string> calls;
  std::size_t position = 0;

  std::int32_t VORN_CALL open(std::int32_t mode) override {
    calls.push_back("open(" + std::to_string(mode) + ")");
    if (openResult != 0) position = 0;
    return static_cast<std::int32_t>(openResult);
  }
  std::int32_t VORN_CALL beginAccess() override {
    calls.push_back("beginAccess");
    return static_cast<std::int32_t>(beginAccessResult);
  }
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override {
    const std::size_t end = data.size() < endsAt ? data.size() : endsAt;
    std::size_t n = position < end ? end - position : 0;
    if (n > count) n = count;
    if (n > maxReadChunk) n = maxReadChunk;
    if (n != 0) std::memcpy(buffer, data.data() + position, n);
    position += n;
    calls.push_back("read(" + std::to_string(count) + ")=" + std::to_string(n));
    return static_cast<std::uint32_t>(n);
  }
  void VORN_CALL seek(std::uint32_t to, std::uint32_t origin) override {
    calls.push_back("seek(" + std::to_string(to) + "," + std::to_string(origin) + ")");
    position = to;
  }
  void VORN_CALL endAccess() override { calls.push_back("endAccess"); }
  void VORN_CALL close() override { calls.push_back("close"); }

  // Calls made since the last take, and forget them.
  std::vector<std::string> takeCalls() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::uint8_t> data;
};
