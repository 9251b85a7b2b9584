#include "decode/ByteAllocator.h"

#include <cstdlib>

namespace {

class HeapAllocator final : public ByteAllocator {
 public:
  std::uint8_t* allocate(std::size_t size) const override {
    // calloc leaves large blocks to the system's zero pages instead of
    // writing them, and never throws.
    return static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  }
  void release(std::uint8_t* block) const override { std::free(block); }
};

const HeapAllocator heapAllocator;

}  // namespace

const ByteAllocator& ByteAllocator::system() { return heapAllocator; }
