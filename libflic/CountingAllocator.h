// The decoder's memory: every block, the reader's and the decoder's own,
// comes from the caller's allocator (or the C heap) and counts against the
// decoder's byte limit. A refusal is a null answer; the allocator remembers
// whether the limit or the caller's allocator refused, so that the decoder
// can tell FLIC_ERR_LIMIT from FLIC_ERR_NO_MEMORY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "decode/ByteAllocator.h"
#include "flic/flic.h"

class CountingAllocator final : public ByteAllocator {
 public:
  // caller may be null (the C heap); maxBytes 0: no limit.
  CountingAllocator(const flic_allocator* caller, std::uint64_t maxBytes);
  CountingAllocator(const CountingAllocator&) = delete;
  CountingAllocator& operator=(const CountingAllocator&) = delete;
  ~CountingAllocator() = default;

  std::uint8_t* allocate(std::size_t size) const override;
  void release(std::uint8_t* block) const override;

  bool limitRefused() const { return overLimit; }
  bool callerRefused() const { return outOfMemory; }
  void clearRefusals() const { overLimit = outOfMemory = false; }
  std::uint64_t bytesHeld() const { return held; }
  std::uint64_t limit() const { return maxBytes; }

 private:
  flic_allocator source{};
  std::uint64_t maxBytes;
  // The module's interface hands out blocks through a const allocator.
  mutable std::uint64_t held = 0;
  mutable bool overLimit = false;
  mutable bool outOfMemory = false;
};

// A block of the decoder's own from the counting allocator.
class Block {
 public:
  explicit Block(const CountingAllocator& from) : allocator(&from) {}
  ~Block() { reset(); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // Replaces the block with a zeroed one of size bytes; false when refused.
  bool allocate(std::size_t size);
  void reset();
  std::uint8_t* data() const { return bytes; }
  void swap(Block& other) {
    std::swap(bytes, other.bytes);
    std::swap(allocator, other.allocator);
  }

 private:
  const CountingAllocator* allocator;
  std::uint8_t* bytes = nullptr;
};
