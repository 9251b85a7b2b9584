// The browser player's decoder: libflic over the file held in WebAssembly
// memory, within the player's limits, with the frame given last and the
// postage stamp kept as RGBA for the page to read. Where playback stops,
// and the words for every refusal, are libflic's; the format's and the
// compression's names are the module's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "flic/flic.h"

// The facts of an opened file, laid out as the 32-bit words the page reads.
struct PlayerInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t frames = 0;
  std::uint32_t delayMs = 0;
  std::uint32_t durationNum = 0;  // the exact frame duration in seconds, reduced
  std::uint32_t durationDen = 1;
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
  std::uint32_t hasStamp = 0;
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
  std::uint32_t frame = 0;  // the frame held now
  // One pixel's width and height (hostlib/PixelAspect.h: the reciprocal of
  // the header's aspect words), 1:1 when square or not given.
  std::uint32_t pixelWidth = 1;
  std::uint32_t pixelHeight = 1;
  // How long a frame shows (hostlib/FrameDuration.h): the duration, or the
  // fastest frame every host shows for a delay of 0.
  std::uint32_t shownNum = 0;
  std::uint32_t shownDen = 1;
  // The frame playback stopped at (libflic's stop), 0 while it goes on.
  std::uint32_t stopFrame = 0;
};

// The blocks of one instance: the decoder's (as its caller allocator) and
// the player's own pictures, counted together against what the memory can
// give beside the file. A refusal is a null answer, never an abort.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : limit(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // A block of size bytes, or null when it passes the budget or the heap
  // has none; give(null) does nothing.
  void* take(std::size_t size);
  void give(void* block);
  std::uint64_t bytes() const { return limit; }
  // The decoder's allocator over take and give.
  const flic_allocator& allocator() const { return callbacks; }

 private:
  std::uint64_t limit;
  std::uint64_t held = 0;
  flic_allocator callbacks{takeFor, giveFor, this};

  static void* takeFor(void* budget, std::size_t size);
  static void giveFor(void* budget, void* block);
};

class Player {
 public:
  // The largest picture the player takes: the decoder's two copies of its
  // indices (the reader's picture and the frame kept for the change
  // records) and the player's RGBA must fit the WebAssembly memory.
  static constexpr std::uint64_t kMaxPixels = 20 * 1024 * 1024;
  // The WebAssembly memory (its maximum; see CMakeLists.txt) and what the
  // player keeps of it besides the file and the blocks of its budget.
  static constexpr std::uint64_t kMemoryBytes = 256 * 1024 * 1024;
  static constexpr std::uint64_t kReservedBytes = 8 * 1024 * 1024;

  // A player with room for a file of fileSize bytes, or null when the
  // memory cannot hold it.
  static Player* make(std::uint32_t fileSize);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Where the page copies the file before open().
  std::uint8_t* input() { return file; }
  // Opens the file and decodes frame 1: FLIC_OK, or libflic's error (a
  // frame 1 the file does not hold or the reader cannot decode is
  // FLIC_ERR_STOPPED; a picture whose RGBA the memory cannot hold beside
  // the decoder is FLIC_ERR_LIMIT).
  flic_error open();

  const PlayerInfo& info() const { return about; }
  const char* formatName() const { return format.c_str(); }
  const char* compression() const { return compressionName.c_str(); }
  // Why open() or the last step failed, in libflic's words (with the
  // picture's figures for a limit); "" when neither did.
  const char* refusal() const { return why.c_str(); }

  // Back to frame 1 after a successful open(), the stop cleared: FLIC_OK,
  // or libflic's error (the player then plays no more: it stands stopped
  // at frame 1).
  flic_error rewind();
  // One frame on, after the last round to frame 1: the frame number now
  // held, or 0 when playback stops there (nothing changes; refusal() and
  // info().stopFrame tell why and where).
  std::uint32_t step();
  // The frame held as width x height x 4 bytes; null before a successful open().
  const std::uint8_t* imageRgba() const { return playable ? rgba : nullptr; }
  // The postage stamp as stampWidth x stampHeight x 4 bytes, read at
  // opening; null when the file has none or the memory could not hold it.
  const std::uint8_t* stampRgba() const { return about.hasStamp != 0 ? stampPixels : nullptr; }

 private:
  Player(std::uint8_t* bytes, std::uint32_t size);
  // The module's names for the format and the compression, its bits and
  // the header's sizes, from a reader that sees the header alone.
  void readHeaderFacts();
  flic_error refuse(flic_error error);
  flic_error nextFrame();
  void readStamp();

  std::uint8_t* file;
  std::uint32_t fileBytes;
  MemoryBudget budget;
  flic_decoder* decoder = nullptr;
  PlayerInfo about;
  std::string format;
  std::string compressionName;
  std::string why;
  bool playable = false;  // open() answered FLIC_OK
  std::uint8_t* rgba = nullptr;
  std::uint8_t* stampPixels = nullptr;
};
