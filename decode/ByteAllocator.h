// Where the reader takes its buffers from. The default hands out zeroed
// blocks from the C heap; tests pass their own to make an allocation fail.
// Failure is an ordinary answer (null), never an exception.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteAllocator {
 public:
  // A zeroed block of at least one byte (a request for 0 still answers a
  // distinct block), or null.
  virtual std::uint8_t* allocate(std::size_t size) const = 0;
  virtual void release(std::uint8_t* block) const = 0;

  // The stateless C-heap allocator that every reader uses unless told otherwise.
  static const ByteAllocator& system();

 protected:
  ByteAllocator() = default;
  ~ByteAllocator() = default;
};
