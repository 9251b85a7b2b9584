// The allocator of the failure tests: the system allocator, logging every
// request and the blocks outstanding, that answers null while `failing` is
// set or at the failAt-th request (1-based; 0: never).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "decode/ByteAllocator.h"

class TestAllocator final : public ByteAllocator {
 public:
  std::uint8_t* allocate(std::size_t size) const override {
    requests.push_back(size);
    if (failing || requests.size() == failAt) return nullptr;
    std::uint8_t* block = ByteAllocator::system().allocate(size);
    live.insert(block);
    return block;
  }
  void release(std::uint8_t* block) const override {
    if (block == nullptr) return;
    live.erase(block);
    ByteAllocator::system().release(block);
  }

  bool failing = false;
  std::size_t failAt = 0;
  mutable std::vector<std::size_t> requests;
  mutable std::set<std::uint8_t*> live;
};
