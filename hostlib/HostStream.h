// What a host's stream offers beside the module's interface: a way back to
// the first byte (the host rewinds before probe and before open), the last
// read error, a count of calls the module made outside its access brackets
// (it makes none; a count above 0 is a fault worth reporting), and what the
// module's calls show of the end of the file. The position, the seek and
// the end of an access are the same for every stream and live here.
//
// The end of the file: the module stands by a frame whose data ends early,
// so only the calls show that a file was cut. The reader takes a frame as
// a seek to its start, then reads; after each chunk it seeks to the chunk's
// end as the chunk's size gives it. In a whole file every chunk ends within
// the file, and every read that the file cannot fill is followed by a seek
// (the next chunk, or frame 1 again). So a decode ran into the end of the
// file exactly when it sought beyond the end, or its last call was a read
// the file could not fill. When nothing was delivered after its first seek
// (the frame's start), the file ends before that frame.
//
// Two more things the calls show: where each decode sought first (the
// frame it walked, so a host can tell the ring frame from frame 1), and the
// file's first bytes, which the reader's open reads as the file header.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/VornStream.h"

class HostStream : public VornStream {
 public:
  virtual ~HostStream() = default;

  void rewind() { position = 0; }
  // A reader's open makes its calls without beginAccess, as the first
  // calls do: told before each open after the first.
  void expectOpen() { inAccess = true; }
  // The last read error (empty when every read succeeded).
  const std::string& readError() const { return error; }
  std::uint32_t callsOutsideAccess() const { return strayCalls; }

  void VORN_CALL seek(std::uint32_t to, std::uint32_t origin) override {
    noteCall();
    if (origin == 0) position = to;  // the module only seeks from the start
    noteSeek(position);
  }
  void VORN_CALL endAccess() override { inAccess = false; }
  // A stream whose bytes are there from the start: open (for reading, mode
  // 0) goes back to the first byte; access needs nothing more.
  std::int32_t VORN_CALL open(std::int32_t mode) override {
    if (mode != 0) return 0;
    position = 0;
    return 1;
  }
  std::int32_t VORN_CALL beginAccess() override {
    inAccess = true;
    return 1;
  }

  enum class Cut {
    none,         // the file held everything the decode asked for
    insideFrame,  // the frame decoded runs past the end of the file
    beforeFrame,  // the file ends where the frame decoded would start
  };
  // Starts watching one decode (the reader's open, one step).
  void markDecodeStart() {
    soughtBeyondEnd = false;
    lastCallShortRead = false;
    seeksSinceMark = 0;
    deliveredAfterFirstSeek = 0;
    readsSinceFirstSeek = 0;
    recordSeen = false;
    recordSize = 0;
  }
  // What the calls since markDecodeStart() show.
  Cut cutSinceMark() const {
    if (!soughtBeyondEnd && !lastCallShortRead) return Cut::none;
    return seeksSinceMark != 0 && deliveredAfterFirstSeek == 0 ? Cut::beforeFrame
                                                               : Cut::insideFrame;
  }
  std::uint64_t endOfFile() const { return fileSize; }
  // Where the decode since markDecodeStart() sought first: the start of the
  // frame it walked, since the reader seeks to a frame before reading it
  // (meaningful only when soughtSinceMark()).
  bool soughtSinceMark() const { return seeksSinceMark != 0; }
  std::uint64_t firstSeekSinceMark() const { return firstSeek; }

  // The file's first bytes as the module read them (the reader's open reads
  // the file header from the start), for the few header words the module
  // does not answer; headBytes() counts those delivered so far.
  static constexpr std::size_t kHeadBytes = 16;
  const std::array<std::uint8_t, kHeadBytes>& head() const { return headCopy; }
  std::size_t headBytes() const { return headHeld; }

  // The size field of the frame header that the decode since
  // markDecodeStart() read whole (16 bytes) directly after its first seek;
  // empty when it read none.
  bool frameRecordSeen() const { return recordSeen; }
  std::uint32_t frameRecordSize() const { return recordSize; }
  static constexpr std::uint32_t kFrameHeaderBytes = 16;

 protected:
  // size: the file's size in bytes, which every stream knows when made.
  explicit HostStream(std::uint64_t size) : fileSize(size) {}
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;

  void noteCall() {
    if (!inAccess) ++strayCalls;
  }
  // Each stream reports every read: the bytes it delivered into buffer,
  // which stood at position - delivered (buffer may be null only when
  // delivered is 0).
  void noteRead(const void* buffer, std::uint32_t asked, std::uint32_t delivered) {
    const std::uint64_t start = position - delivered;
    if (start < kHeadBytes && delivered != 0) {
      const auto from = static_cast<std::size_t>(start);  // below kHeadBytes
      const std::size_t count = std::min<std::size_t>(delivered, kHeadBytes - from);
      std::memcpy(headCopy.data() + from, buffer, count);
      headHeld = std::max(headHeld, from + count);
    }
    lastCallShortRead = delivered < asked;
    if (seeksSinceMark == 1 && readsSinceFirstSeek++ == 0 && asked == kFrameHeaderBytes &&
        delivered == kFrameHeaderBytes && buffer != nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      recordSize = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
      recordSeen = true;
    }
    if (seeksSinceMark != 0) deliveredAfterFirstSeek += delivered;
  }

  std::uint64_t position = 0;
  bool inAccess = true;  // the first calls come from probe and the reader's open
  std::uint32_t strayCalls = 0;
  std::string error;

 private:
  void noteSeek(std::uint64_t to) {
    if (to > fileSize) soughtBeyondEnd = true;
    lastCallShortRead = false;
    if (seeksSinceMark == 0) firstSeek = to;
    ++seeksSinceMark;
  }

  const std::uint64_t fileSize;
  bool soughtBeyondEnd = false;
  bool lastCallShortRead = false;
  std::uint32_t seeksSinceMark = 0;
  std::uint64_t deliveredAfterFirstSeek = 0;
  std::uint64_t firstSeek = 0;
  std::array<std::uint8_t, kHeadBytes> headCopy{};
  std::size_t headHeld = 0;
  std::uint32_t readsSinceFirstSeek = 0;
  bool recordSeen = false;
  std::uint32_t recordSize = 0;
};
