// One packet body, two ways of feeding it. A decoder writes the body of its
// packet once, as a function of a byte source; runPackets() first hands it
// the window's held span without per-field checks, for as long as the span
// surely holds the longest packet, then the window itself with a check (and
// possibly a top-up) per field. The checked source takes the same fields in
// the same order as the body names them, so the stream sees exactly the reads
// it would see if every packet were checked.
#pragma once

#include <cstdint>

#include "decode/InputWindow.h"

// Fields of packets that lie wholly in bytes already known to be held.
class HeldBytes {
 public:
  explicit HeldBytes(const std::uint8_t* start) : at(start) {}
  bool take(std::uint32_t n, const std::uint8_t*& field) {
    field = at;
    at += n;
    return true;
  }
  const std::uint8_t* position() const { return at; }

 private:
  const std::uint8_t* at;
};

// Fields taken from the window one by one, each after an ensure().
class CheckedBytes {
 public:
  explicit CheckedBytes(InputWindow& window) : in(window) {}
  bool take(std::uint32_t n, const std::uint8_t*& field) {
    if (!in.ensure(n)) return false;
    field = in.take(n);
    return true;
  }

 private:
  InputWindow& in;
};

// Applies packet(source) while more() holds. kLongestPacket is the most one
// packet can take. packet answers false when a field could not be had (only
// a checked source fails); runPackets then answers false, and the decoder
// ends the chunk.
template <std::uint32_t kLongestPacket, typename More, typename Packet>
bool runPackets(InputWindow& in, More more, Packet packet) {
  const std::span<const std::uint8_t> held = in.held();
  if (held.size() >= kLongestPacket) {
    HeldBytes fast(held.data());
    const std::uint8_t* const last = held.data() + (held.size() - kLongestPacket);
    while (more() && fast.position() <= last) packet(fast);
    in.take(static_cast<std::uint32_t>(fast.position() - held.data()));
  }
  CheckedBytes checked(in);
  while (more())
    if (!packet(checked)) return false;
  return true;
}
