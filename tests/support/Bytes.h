// Bytes: a file's or a payload's bytes as the tests, benchmarks and fuzzers
// hold them. It is a std::vector<std::uint8_t> (read it, cut it, compare it
// as one) that also appends little-endian fields, so that a fixture states
// the bytes it means field by field:
//
//   Bytes().u16(1).u8(0).u8(1).rgb(1, 2, 3)   // one colour packet
//
// word/dword read a field where it stands (0 where the bytes end first),
// putWord/putDword overwrite one: damage to a file made elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct Bytes : std::vector<std::uint8_t> {
  using std::vector<std::uint8_t>::vector;
  Bytes() = default;
  // Not explicit: what a function gives as a std::vector is Bytes as it is.
  Bytes(std::vector<std::uint8_t> bytes) : std::vector<std::uint8_t>(std::move(bytes)) {}

  Bytes& u8(std::uint32_t v) {
    push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& s8(std::int32_t v) { return u8(static_cast<std::uint32_t>(v) & 0xFFu); }
  Bytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& s16(std::int32_t v) { return u16(static_cast<std::uint32_t>(v) & 0xFFFFu); }
  Bytes& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return u8(r).u8(g).u8(b); }
  Bytes& repeat(std::uint32_t value, std::size_t count) {
    insert(end(), count, static_cast<std::uint8_t>(value));
    return *this;
  }
  Bytes& bytes(std::initializer_list<std::uint8_t> values) {
    insert(end(), values);
    return *this;
  }
  // Not inlined: g++ 12 otherwise warns falsely (-Warray-bounds) about the
  // range insert when it has just seen the vector hold two bytes.
  [[gnu::noinline]] Bytes& append(const std::vector<std::uint8_t>& other) {
    insert(end(), other.begin(), other.end());
    return *this;
  }
};

inline std::uint32_t word(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  if (at + 2 > b.size()) return 0;
  const auto i = static_cast<std::size_t>(at);  // below the size, so it fits in one
  return static_cast<std::uint32_t>(b[i] | (b[i + 1] << 8));
}

inline std::uint32_t dword(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return at + 4 <= b.size() ? word(b, at) | (word(b, at + 2) << 16) : 0;
}

inline void putWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

inline void putDword(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  putWord(b, at, v & 0xFFFF);
  putWord(b, at + 2, v >> 16);
}
