#include "libflic/CountingAllocator.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Each block is preceded by its size, in a header that keeps the block
// aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::size_t);

void* heapAlloc(void*, std::size_t size) { return std::malloc(size); }
void heapFree(void*, void* block) { std::free(block); }

}  // namespace

CountingAllocator::CountingAllocator(const flic_allocator* caller, std::uint64_t limitBytes)
    : maxBytes(limitBytes) {
  if (caller != nullptr && caller->alloc != nullptr && caller->free != nullptr)
    source = *caller;
  else
    source = {heapAlloc, heapFree, nullptr};
}

std::uint8_t* CountingAllocator::allocate(std::size_t size) const {
  if (size == 0) size = 1;  // distinct blocks, as the reader expects
  // The limit counts what the caller's allocator hands out, headers included.
  const std::size_t total = size + kHeader;
  if (size > SIZE_MAX - kHeader ||
      (maxBytes != 0 && (total > maxBytes || held > maxBytes - total))) {
    overLimit = true;
    return nullptr;
  }
  auto* raw = static_cast<std::uint8_t*>(source.alloc(source.user, total));
  if (raw == nullptr) {
    outOfMemory = true;
    return nullptr;
  }
  std::memcpy(raw, &size, sizeof size);
  std::memset(raw + kHeader, 0, size);
  held += total;
  return raw + kHeader;
}

void CountingAllocator::release(std::uint8_t* block) const {
  if (block == nullptr) return;
  std::uint8_t* raw = block - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  held -= size + kHeader;
  source.free(source.user, raw);
}

bool Block::allocate(std::size_t size) {
  reset();
  bytes = allocator->allocate(size);
  return bytes != nullptr;
}

void Block::reset() {
  allocator->release(bytes);
  bytes = nullptr;
}
