// The chunk input window: a flat 4096-byte buffer over the stream, filled
// afresh at every chunk and topped up between rows.
//
//   window  the buffer (owned by the reader)
//   cursor  next unread byte
//   avail   unread bytes held from cursor on; no read ever goes past them
//   moreToCome  true while a further read may still bring bytes for this chunk
//
// Decoders take fields through take()/ensure(). A field that needs more than
// avail gets one forced top-up (the window read full, while moreToCome holds); if
// it still does not fit, ensure() answers false and the decoder ends the
// chunk there, keeping what it wrote. Packet loops that read many fields
// without a check each ask held() for the span and take() what they used.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>

#include "decode/LittleEndian.h"

class VornStream;

class InputWindow {
 public:
  static constexpr std::uint32_t kSize = 4096;

  // buffer must hold kSize bytes; threshold is twice the image's stride (see
  // refill). capacity is how much of the buffer is used: always kSize in the
  // reader; tests pass less to keep every packet on the checked path.
  void attach(std::uint8_t* buffer, VornStream* stream, std::uint32_t threshold,
              std::uint32_t capacity = kSize) {
    window = buffer;
    cursor = buffer;
    source = stream;
    refillThreshold = threshold;
    size = capacity < kSize ? capacity : kSize;
    avail = 0;
    moreToCome = false;
  }

  // Start of a chunk: discard what is held and fill from the stream.
  // payloadBytes bounds how far this chunk's decoder may pull the stream
  // (never below one window): fields that run on past their chunk would
  // otherwise make every small chunk re-read the rest of the file.
  void reset(std::uint32_t payloadBytes = 0xFFFFFFFFu) {
    limit = payloadBytes > kSize ? payloadBytes : kSize;
    taken = 0;
    avail = 0;
    moreToCome = true;
    refill();
  }

  // True once the decoder has consumed its chunk's bound: row and record
  // loops stop there.
  bool pastEnd() const { return taken >= limit; }

  // Bytes the decoder may still consume before pastEnd() holds.
  std::uint64_t leftInChunk() const { return taken < limit ? limit - taken : 0; }

  // Tops up once 2 x stride or fewer unread bytes remain and the stream may
  // hold more; otherwise does nothing. Twice the stride: a row's record rarely
  // takes more bytes than the row has, so the record about to be read is then
  // most likely held whole (the fast packet loops run over it), while the
  // top-ups stay about one per window instead of one per row.
  void refill() {
    if (avail > refillThreshold || !moreToCome) return;
    fill(size);
  }

  // True when n (at most the window's size) bytes are held, after at most
  // one forced top-up.
  bool ensure(std::uint32_t n) {
    if (avail >= n) return true;
    if (!moreToCome || n > size) return false;
    if (!inBound()) return false;
    fill(size);
    return avail >= n;
  }

  // Consumes n held bytes; n must not exceed avail.
  const std::uint8_t* take(std::uint32_t n) {
    assert(n <= avail);
    const std::uint8_t* at = cursor;
    cursor += n;
    avail -= n;
    taken += n;
    return at;
  }

  // Consumes n bytes (at most the window's size) topped up, when fewer are
  // held, by one read of exactly the missing bytes, whatever earlier reads
  // answered; null when the chunk's bound is reached first or the read comes
  // short. For fields that stand alone at the end of a chunk.
  const std::uint8_t* takeExactly(std::uint32_t n) {
    if (avail < n && n <= size && inBound()) fill(n);
    return avail < n ? nullptr : take(n);
  }

  bool takeByte(std::uint8_t& value) {
    if (!ensure(1)) return false;
    value = *take(1);
    return true;
  }

  bool takeWord(std::uint16_t& value) {
    if (!ensure(2)) return false;
    value = readWord(take(2));
    return true;
  }

  // The unread bytes held: a loop may read them without further checks and
  // then take() what it used.
  std::span<const std::uint8_t> held() const { return {cursor, avail}; }

  // How many bytes the window holds at most.
  std::uint32_t capacity() const { return size; }

  // Whether a top-up may still bring bytes: false after a short read.
  bool more() const { return moreToCome; }

 private:
  // Moves the rest to the start and reads until `target` bytes are held,
  // with one read; moreToCome holds only if the target was reached.
  void fill(std::uint32_t target);

  // False once the bytes pulled since the reset reach the chunk's bound.
  bool inBound() const { return taken + avail < limit; }

  std::uint8_t* window = nullptr;
  std::uint8_t* cursor = nullptr;
  std::uint32_t avail = 0;
  bool moreToCome = false;
  VornStream* source = nullptr;
  std::uint32_t refillThreshold = 0;
  std::uint32_t size = kSize;
  std::uint32_t limit = 0xFFFFFFFFu;  // bytes this chunk may consume, at least kSize
  std::uint64_t taken = 0;            // bytes consumed since the reset
};
