// Steps the module's reader over a file held in memory, for the browser
// player: what the module tells of the file, one frame on, and the image
// or the postage stamp as RGBA. Every answer comes from the module; the
// player knows the FLIC format only through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/Picture.h"
#include "hostlib/ReaderSession.h"

// Why a file does not play; the page words the message.
enum class OpenStatus : std::int32_t {
  ok = 0,
  notFlic = 1,            // the analyzer does not recognise it
  cannotOpen = 2,         // the reader refuses the header (cut short, or too large to allocate)
  emptyImage = 3,         // width or height 0
  noFrames = 4,           // the header gives 0 frames
  firstFrameDamaged = 5,  // the reader cannot decode frame 1
  tooLarge = 6,           // more pixels than the player will hold, told from the header
  moduleFault = 7,        // no analyzer, no reader, or an attribute left unanswered
  endsBeforeFrame1 = 8,   // the file ends where frame 1 would start
};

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
};

class Player {
 public:
  // The largest picture the player takes: its copies of the image (indices
  // and RGBA) must fit the WebAssembly memory beside the reader's own.
  static constexpr std::uint64_t kMaxPixels = 20 * 1024 * 1024;
  // The WebAssembly memory (its maximum; see CMakeLists.txt) and what the
  // player keeps of it besides the file and the pictures.
  static constexpr std::uint64_t kMemoryBytes = 256 * 1024 * 1024;
  static constexpr std::uint64_t kReservedBytes = 8 * 1024 * 1024;
  // Each pixel of a picture is held 6 times: the reader's buffer, the
  // player's indices and its RGBA.
  static constexpr std::uint64_t kBytesPerPixel = 6;

  explicit Player(std::uint32_t fileSize) : pending(fileSize) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Where the page copies the file before open().
  std::uint8_t* input() { return pending.data(); }
  OpenStatus open();

  const PlayerInfo& info() const { return about; }
  const char* formatName() const { return session ? session->formatName() : ""; }
  const char* compression() const { return facts.compression.c_str(); }

  // One frame on, after the last round to frame 1: the frame number now
  // held, or 0 when the reader refuses (a damaged frame; nothing changes)
  // or the file ends inside or before the frame (as flic stops there: the
  // stream tells; after a frame 1 cut short nothing follows).
  std::uint32_t step();
  // The picture held now as width x height x 4 bytes, at the size open()
  // recorded (the page reads that many); null when the module does not
  // serve it at that size, or memory cannot be had for it.
  const std::uint8_t* imageRgba();
  const std::uint8_t* stampRgba();

 private:
  // Reads the selected picture when it has the size open() recorded.
  bool readPicture(Picture& picture, std::uint32_t width, std::uint32_t height) const;
  static const std::uint8_t* toRgba(const Picture& picture, std::vector<std::uint8_t>& out);

  std::vector<std::uint8_t> pending;
  std::unique_ptr<ReaderSession> session;  // made by open()
  AnimationInfo facts;
  PlayerInfo about;
  // Whether a picture of pixels fits the memory beside what is held.
  bool fits(std::uint64_t pixels) const;

  std::uint64_t fileBytes = 0;
  bool playable = false;   // open() answered ok
  bool frame1Cut = false;  // the file ends inside frame 1
  Picture picture;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> stampPixels;
};
