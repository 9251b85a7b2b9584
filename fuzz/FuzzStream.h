// Support shared by the harnesses: a failed check that stops the run, a
// memory-backed host stream that checks the stream protocol as it goes, and
// an allocator with a size limit that counts what is outstanding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/ByteAllocator.h"
#include "host/VornStream.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLIC_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FLIC_FUZZ_ASAN 1
#endif
#if defined(FLIC_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

// An answer outside what the reader may give, or a broken stream protocol:
// stop at once, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

inline std::uint16_t word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t dword(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(word(p)) | (static_cast<std::uint32_t>(word(p + 2)) << 16);
}

// Marks bytes that no one may read (a no-op without AddressSanitizer).
inline void poison(const void* begin, std::size_t size) {
#if defined(FLIC_FUZZ_ASAN)
  if (size != 0) ASAN_POISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

inline void unpoison(const void* begin, std::size_t size) {
#if defined(FLIC_FUZZ_ASAN)
  if (size != 0) ASAN_UNPOISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

// The host's stream over a block of memory. Reads and seeks are allowed
// only while the module holds access: from a successful open to endAccess,
// and from a successful beginAccess to endAccess. close comes last.
class FuzzStream final : public VornStream {
 public:
  FuzzStream(const std::uint8_t* bytes, std::size_t size) : data(bytes), length(size) {}

  // With a seed other than 0, a read delivers a pseudo-random part of what
  // it could (1 to all of it), as a pipe or a network host might.
  void shortReads(std::uint32_t seed) { state = seed; }

  // From then on, a read that starts at or past `from` and delivers all it was
  // asked for answers a larger count (by 1 to 4096), as a faulty host might:
  // the module must never take the count past what it asked for.
  void overReportFrom(std::size_t from) {
    overReporting = true;
    overReportStart = from;
  }

  // Reads into [begin, end) leave everything in it past the delivered bytes
  // poisoned: a decoder that takes a byte the window does not hold is caught
  // even where the buffer itself would allow it.
  void guardWindow(std::uint8_t* begin, std::uint8_t* end) {
    guardBegin = begin;
    guardEnd = end;
    poison(begin, static_cast<std::size_t>(end - begin));
  }

  std::int32_t VORN_CALL open(std::int32_t mode) override {
    ++calls;
    FUZZ_CHECK(mode == 0);
    FUZZ_CHECK(!closed);
    FUZZ_CHECK(!inAccess);
    ++opens;
    position = 0;
    inAccess = true;
    return 1;
  }
  std::int32_t VORN_CALL beginAccess() override {
    ++calls;
    FUZZ_CHECK(!closed);
    FUZZ_CHECK(!inAccess);
    inAccess = true;
    return 1;
  }
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override {
    ++calls;
    FUZZ_CHECK(!closed);
    FUZZ_CHECK(inAccess || free);
    ++reads;
    std::size_t n = position < length ? length - position : 0;
    if (n > count) n = count;
    if (state != 0 && n > 1) n = 1 + next() % n;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (guardBegin != nullptr && out >= guardBegin && out < guardEnd) {
      FUZZ_CHECK(out + count <= guardEnd);  // the module asks only for room it has
      unpoison(out, n);
      poison(out + n, static_cast<std::size_t>(guardEnd - (out + n)));
    }
    if (n != 0) std::memcpy(out, data + position, n);
    const bool overReport =
        overReporting && n == count && count != 0 && position >= overReportStart;
    position += n;
    if (overReport) return count + 1 + reads % 4096;
    return static_cast<std::uint32_t>(n);
  }
  void VORN_CALL seek(std::uint32_t to, std::uint32_t origin) override {
    ++calls;
    FUZZ_CHECK(!closed);
    FUZZ_CHECK(inAccess);
    FUZZ_CHECK(origin == 0);
    position = to;
  }
  void VORN_CALL endAccess() override {
    ++calls;
    FUZZ_CHECK(!closed);
    FUZZ_CHECK(inAccess);
    inAccess = false;
  }
  void VORN_CALL close() override {
    ++calls;
    FUZZ_CHECK(!closed);
    closed = true;
    inAccess = false;
  }

  // The host places the stream before probe and before the reader's open.
  void placeAtStart() { position = 0; }

  const std::uint8_t* data;
  std::size_t length;
  std::size_t position = 0;
  std::uint32_t calls = 0;  // every call the module made
  std::uint32_t reads = 0;
  std::uint32_t opens = 0;
  bool inAccess = false;
  bool closed = false;
  bool free = false;  // reads allowed outside access: probe, and bare decoders

 private:
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

  std::uint32_t state = 0;
  bool overReporting = false;
  std::size_t overReportStart = 0;
  std::uint8_t* guardBegin = nullptr;
  std::uint8_t* guardEnd = nullptr;
};

// Zeroed blocks from the heap, refused above a limit (as a 32-bit host
// refuses what its address space cannot hold), counted so that a harness
// can tell that everything it was given went back.
class LimitedAllocator final : public ByteAllocator {
 public:
  explicit LimitedAllocator(std::size_t limitBytes) : limit(limitBytes) {}

  std::uint8_t* allocate(std::size_t size) const override {
    if (size > limit) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (block != nullptr) ++outstanding;
    return block;
  }
  void release(std::uint8_t* block) const override {
    if (block == nullptr) return;
    --outstanding;
    std::free(block);
  }

  std::size_t limit;
  mutable long outstanding = 0;
};

}  // namespace fuzz
