// A host stream that misbehaves as real hosts can: reads that deliver a
// random part of what was asked (seeded, so a failure can be replayed), data
// that ends at a random point, an open or a beginAccess that fails, reads
// that deliver nothing at all, reads that answer more than they were asked for. It also checks that
// the module keeps to the stream protocol whatever happens, and notes every breach.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/VornStream.h"

struct Misbehaviour {
  const char* name;
  bool shortReads = false;       // about half the reads deliver 0..count-1 bytes
  double endsAtFraction = -1;    // the data seems to end there (0..1), or never
  bool failOpen = false;         // the first open answers 0
  bool failBeginAccess = false;  // about one beginAccess in three answers 0
  bool emptyReads = false;       // every read delivers 0
  // Reads past the file header that deliver all they were asked for answer
  // a larger count: the module must not believe it past what it asked for,
  // and then decodes exactly as from an honest stream.
  bool overReports = false;
  friend std::ostream& operator<<(std::ostream& os, const Misbehaviour& m) { return os << m.name; }
};

class HostileStream final : public VornStream {
 public:
  HostileStream(const std::vector<std::uint8_t>& bytes, const Misbehaviour& how, std::uint32_t seed)
      : data(bytes), behaviour(how), random(seed) {
    end = data.size();
    if (how.endsAtFraction >= 0) {
      std::uniform_int_distribution<std::size_t> at(0, data.size());
      end = at(random);
    }
  }

  std::int32_t VORN_CALL open(std::int32_t mode) override {
    expect(mode == 0, "open with a mode other than 0");
    expect(!closed, "open after close");
    expect(!inAccess, "open while in access");
    ++opens;
    if (behaviour.failOpen && opens == 1) return 0;
    position = 0;
    inAccess = true;
    return 1;
  }
  std::int32_t VORN_CALL beginAccess() override {
    expect(!closed, "beginAccess after close");
    expect(!inAccess, "beginAccess while in access");
    if (behaviour.failBeginAccess && random() % 3 == 0) return 0;
    inAccess = true;
    return 1;
  }
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override {
    expect(!closed, "read after close");
    expect(inAccess || probing, "read outside access");
    ++reads;
    std::size_t n = position < end ? end - position : 0;
    if (n > count) n = count;
    if (behaviour.emptyReads) n = 0;
    if (behaviour.shortReads && n != 0 && random() % 2 == 0) n = random() % n;
    if (n != 0) std::memcpy(buffer, data.data() + position, n);
    const bool overReport = behaviour.overReports && n == count && n != 0 && position >= 128;
    position += n;
    if (overReport) return count + 1 + static_cast<std::uint32_t>(random() % 4096);
    return static_cast<std::uint32_t>(n);
  }
  void VORN_CALL seek(std::uint32_t to, std::uint32_t origin) override {
    expect(!closed, "seek after close");
    expect(inAccess, "seek outside access");
    expect(origin == 0, "seek from an origin other than the start");
    position = to;
  }
  void VORN_CALL endAccess() override {
    expect(!closed, "endAccess after close");
    expect(inAccess, "endAccess without access");
    inAccess = false;
  }
  void VORN_CALL close() override {
    expect(!closed, "close twice");
    closed = true;
    inAccess = false;
  }

  // The host places the stream at the start before probe and open.
  void placeAtStart() { position = 0; }

  // A failed open leaves the stream open but the module holds no access.
  void forgetAccess() { inAccess = false; }

  std::vector<std::string> breaches;
  bool probing = false;
  bool closed = false;
  bool inAccess = false;
  std::uint32_t opens = 0;
  std::uint32_t reads = 0;

 private:
  void expect(bool condition, const char* what) {
    if (!condition) breaches.push_back(what);
  }

  const std::vector<std::uint8_t>& data;
  Misbehaviour behaviour;
  std::mt19937 random;
  std::size_t end = 0;
  std::size_t position = 0;
};
