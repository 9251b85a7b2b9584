// The chunk input window: a flat 4096-byte buffer over the stream, filled
// afresh at every chunk and topped up between rows.
//
//   window  the buffer (owned by the reader)
//   cursor  next unread byte
//   avail   unread bytes held from cursor on; no read ever goes past them
//   more    1 while a further read may still bring bytes for this chunk
//
// Decoders take fields through take()/ensure(). A field that needs more than
// avail gets one forced top-up (the window read full, while more is 1); if
// it still does not fit, ensure() answers false and the decoder ends the
// chunk there, keeping what it wrote.
#pragma once

#include <cstdint>
#include <cstring>

class VornStream;

class InputWindow {
 public:
  static constexpr std::uint32_t kSize = 4096;

  // buffer must hold kSize bytes; threshold is twice the image's stride.
  void attach(std::uint8_t* buffer, VornStream* stream, std::uint32_t threshold) {
    window = buffer;
    cursor = buffer;
    source = stream;
    refillThreshold = threshold;
    avail = 0;
    more = 0;
  }

  // Start of a chunk: discard what is held and fill from the stream.
  // payloadBytes bounds how far this chunk's decoder may pull the stream
  // (never below one window): fields that run on past their chunk would
  // otherwise make every small chunk re-read the rest of the file.
  void reset(std::uint32_t payloadBytes = 0xFFFFFFFFu) {
    limit = payloadBytes > kSize ? payloadBytes : kSize;
    taken = 0;
    avail = 0;
    more = 1;
    refill();
  }

  // True once the decoder has consumed its chunk's bound: row and record
  // loops stop there.
  bool pastEnd() const { return taken >= limit; }

  // Bytes the decoder may still consume before pastEnd() holds.
  std::uint64_t leftInChunk() const { return taken < limit ? limit - taken : 0; }

  // Tops up once 2 x stride or fewer unread bytes remain and the stream may
  // hold more; otherwise does nothing.
  void refill() {
    if (avail > refillThreshold || more == 0) return;
    fill(kSize);
  }

  // Moves the rest to the start and reads until `target` bytes are held,
  // with one read; more becomes 1 only if the target was reached.
  void fill(std::uint32_t target);

  // True when n (at most kSize) bytes are held, after at most one forced
  // top-up.
  bool ensure(std::uint32_t n) {
    if (avail >= n) return true;
    if (more == 0 || n > kSize) return false;
    if (taken + avail >= limit) return false;  // the chunk ends first
    fill(kSize);
    return avail >= n;
  }

  // Consumes n held bytes; n must not exceed avail.
  const std::uint8_t* take(std::uint32_t n) {
    const std::uint8_t* at = cursor;
    cursor += n;
    avail -= n;
    taken += n;
    return at;
  }

  bool takeByte(std::uint8_t& value) {
    if (!ensure(1)) return false;
    value = *take(1);
    return true;
  }

  bool takeWord(std::uint16_t& value) {
    if (!ensure(2)) return false;
    const std::uint8_t* p = take(2);
    value = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
  }

  std::uint8_t* window = nullptr;
  std::uint8_t* cursor = nullptr;
  std::uint32_t avail = 0;
  std::uint32_t more = 0;

 private:
  VornStream* source = nullptr;
  std::uint32_t refillThreshold = 0;
  std::uint32_t limit = 0xFFFFFFFFu;  // bytes this chunk may consume, at least kSize
  std::uint64_t taken = 0;            // bytes consumed since the reset
};
