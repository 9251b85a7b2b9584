// The Windows module's own allocation functions, over the C heap.
//
// libstdc++'s versions report a failure by throwing (even the nothrow form
// is written on top of the throwing one), so linking them pulls the whole
// exception runtime into the module. These never throw: the module only
// allocates through the nothrow forms and checks for null, and a failure
// of a plain form, which the module does not use, stops the process rather
// than unwind into the host.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
void* allocateBlock(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* allocateOrStop(std::size_t size) noexcept {
  void* block = allocateBlock(size);
  if (block == nullptr) std::abort();
  return block;
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrStop(size); }
void* operator new[](std::size_t size) { return allocateOrStop(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateBlock(size);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// A call of a pure virtual operation would be a fault of the module itself;
// libstdc++'s handler goes through std::terminate and the unwinder.
extern "C" void __cxa_pure_virtual() { std::abort(); }
