// Writes FLIC files: frames of 8-bit palette indices, each with its own
// 256-colour palette, all shown for the same exact time, in, one file out.
//
//   flic::encode::Settings settings;            // FLC, smallest, 1/10 s, ...
//   settings.width = 320; settings.height = 200;
//   flic::encode::Encoder encoder(settings);    // check encoder.status()
//   for (each frame) encoder.add({pixels, palette});
//   std::vector<std::uint8_t> file;
//   if (encoder.finish(file) == flic::encode::Status::ok) ... write file ...
//
// What it writes:
// - a 128-byte header whose size, frame count, frame-1 and frame-2 positions,
//   speed and aspect are exact; the file is exactly as long as the header says;
// - frame 1 whole (BLACK, FLI_COPY or BYTE_RUN) with a palette chunk that sets
//   every entry that differs from zero or from the last frame's palette, so
//   that it plays right both from an empty picture and on top of the last
//   frame; for FLC a postage stamp in the six-cube palette behind it;
// - every later frame as the smallest image chunk the profile allows (none
//   for an unchanged picture, BLACK, FLI_COPY, BYTE_RUN, DELTA_FLC,
//   DELTA_FLI), each row's packets chosen for the fewest bytes, and a palette
//   chunk holding only the changed entries (none when nothing changed);
// - a ring frame (frame N to frame 1) unless it is turned off.
//
// Colours: FLC files and the smallest profile keep every colour exactly
// (COLOR_256, which readers take in FLI files too). The compatible profile's
// FLI files hold 6-bit components (COLOR_64, read back as 4 x v): a
// component that is not a multiple of 4 is rounded to the nearest one that
// is (255 becomes 252), or refused with Status::colourNotExact when
// exactColours is set.
//
// The encoder uses the standard library alone and reports every problem by
// its Status; it throws nothing of its own (std::bad_alloc aside).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace flic::encode {

enum class Variant : std::uint8_t {
  flc,  // magic 0xAF12, speed in milliseconds
  fli,  // magic 0xAF11, speed in 1/70 s
};

enum class Profile : std::uint8_t {
  // The smallest file that this project's module and FFmpeg both decode to
  // the same frames: every chunk type in either variant.
  smallest,
  // Only the chunk types the format's own editor wrote for the variant
  // (FLC: 4, 7, 13, 15, 16, 18; FLI: 11, 12, 13, 15, 16), chunks padded to
  // an even size, and no BYTE_RUN row of more than 255 packets.
  compatible,
};

// Seconds per frame, num / den (den >= 1).
struct Duration {
  std::uint64_t num = 1;
  std::uint64_t den = 10;
};

struct Settings {
  Variant variant = Variant::flc;
  Profile profile = Profile::smallest;
  std::uint32_t width = 0;   // 1 to 65535
  std::uint32_t height = 0;  // 1 to 65535
  // Must be a whole number of the variant's units (ms or 1/70 s): see
  // exactSpeed and nearestSpeed.
  Duration frameDuration;
  std::uint16_t aspectX = 1;
  std::uint16_t aspectY = 1;
  bool ringFrame = true;      // header flags 3 and a frame from N back to 1
  bool postageStamp = true;   // FLC only; FLI files get none
  bool exactColours = false;  // refuse a colour the file cannot hold
};

enum class Status : std::uint8_t {
  ok,
  badSize,         // width or height 0 or above 65535
  badDuration,     // not a whole number of speed units, or above 32 bits
  noFrames,        // finish before any add
  tooManyFrames,   // more than 65535 frames
  colourNotExact,  // exactColours and a colour the variant cannot hold
  tooLarge,        // the file would pass 4 GiB, the header's size field
  finished,        // add or finish after finish
};

// A short English description of a status, for messages.
const char* describe(Status status);

// One frame: width x height palette indices, rows top first, and 256
// entries of red, green, blue. Both are read during add only.
struct FrameView {
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* palette = nullptr;  // 768 bytes
};

// The header's speed for a frame duration: milliseconds for FLC, 1/70 s
// ticks for FLI; nothing when the duration is not a whole number of them.
std::optional<std::uint32_t> exactSpeed(Variant variant, Duration duration);
// The nearest speed (halves rounded up), saturated at 32 bits.
std::uint32_t nearestSpeed(Variant variant, Duration duration);

// Chunk types the encoder writes, by their numbers in the format.
enum ChunkType : std::uint16_t {
  kColor256 = 4,
  kDeltaFlc = 7,
  kColor64 = 11,
  kDeltaFli = 12,
  kBlack = 13,
  kByteRun = 15,
  kFliCopy = 16,
  kPostageStamp = 18,
};

// What the file holds, by chunk type: how many chunks and their bytes
// (headers and padding included), and the frames with no chunk at all.
struct Statistics {
  struct Kind {
    std::uint16_t type = 0;
    std::uint64_t chunks = 0;
    std::uint64_t bytes = 0;
  };
  std::vector<Kind> kinds;  // in order of chunk type
  std::uint64_t emptyFrames = 0;
  std::uint64_t frameHeaderBytes = 0;  // 16 per frame, the ring frame included
};

class Encoder {
 public:
  explicit Encoder(const Settings& settings);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // ok when the settings can be used; otherwise add and finish answer it.
  Status status() const { return state; }

  // Encodes one frame (after frame 1, as a change from the frame before).
  Status add(const FrameView& frame);
  std::uint32_t frames() const { return frameCount; }
  // Bytes written so far (frame 1 is written at finish).
  std::uint64_t bytesSoFar() const;

  // The whole file. The encoder is finished afterwards, whatever the status.
  Status finish(std::vector<std::uint8_t>& file);

  // Counted over the file that finish wrote.
  const Statistics& statistics() const { return stats; }

 private:
  struct State;
  Settings settings;
  Status state = Status::ok;
  std::uint32_t frameCount = 0;
  Statistics stats;
  std::unique_ptr<State> work;
};

// The postage stamp the encoder makes of a picture: its size (the picture
// scaled to fit 100 x 63, kept at least 1 x 1) and its pixels, indices into
// the six-cube palette (entry 36 r + 6 g + b). Exposed for tests and tools.
struct Stamp {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
Stamp makeStamp(const std::uint8_t* pixels, const std::uint8_t* palette, std::uint32_t width,
                std::uint32_t height);

}  // namespace flic::encode
