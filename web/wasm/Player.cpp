/*
 * Plays one FLIC file from memory: make allocates room for its bytes, open decodes frame 1, and
 * step and rewind then change the picture in place. Frames pass through nextFrame into the one
 * rgba buffer, so a pointer the page holds to it shows the newest frame. The decoder and the
 * player's pictures draw on one MemoryBudget, whose null answer open turns into FLIC_ERR_LIMIT.
 * Failures of open, step and rewind go through refuse, which leaves the words in why.
 */
#include "web/wasm/Player.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "hostlib/ByteStream.h"
#include "hostlib/FrameDuration.h"
#include "hostlib/GroupedDigits.h"
#include "hostlib/PixelAspect.h"
#include "hostlib/ReaderSession.h"
#include "module/ModuleExports.h"

namespace {

// Each block of the budget is preceded by its size, in a header that
// keeps the block aligned for any type.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                         ? alignof(std::max_align_t)
                                         : sizeof(std::size_t);

// FLC delays are 32-bit milliseconds and FLI ticks saturate there too, so
// a reduced duration fits 32 bits.
std::uint32_t word(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

// The tests are ordered so that no sum or difference wraps: total must be within limit before
// limit - total is formed. With a 16-byte header, a limit of 1000 and 900 held, a size of 84 makes
// a total of 100 and just fits; 85 is refused.
void* MemoryBudget::take(std::size_t size) {
  if (size > SIZE_MAX - kBlockHeader) return nullptr;
  const std::size_t total = size + kBlockHeader;
  if (total > limit || held > limit - total) return nullptr;
  auto* raw = static_cast<std::uint8_t*>(std::malloc(total));
  if (raw == nullptr) return nullptr;
  // The stored figure includes the header, as held does, so give subtracts exactly what was added
  // here.
  std::memcpy(raw, &total, sizeof total);
  held += total;
  return raw + kBlockHeader;
}

// The block must come from take of this same budget: the size is read from the header just before
// it.
void MemoryBudget::give(void* block) {
  if (block == nullptr) return;
  std::uint8_t* raw = static_cast<std::uint8_t*>(block) - kBlockHeader;
  std::size_t total = 0;
  std::memcpy(&total, raw, sizeof total);
  held -= total;
  std::free(raw);
}

// Static, to fit a C callback; budget is the this pointer kept in callbacks, which is why a
// MemoryBudget must not be copied.
void* MemoryBudget::takeFor(void* budget, std::size_t size) {
  return static_cast<MemoryBudget*>(budget)->take(size);
}

void MemoryBudget::giveFor(void* budget, void* block) {
  static_cast<MemoryBudget*>(budget)->give(block);
}

Player* Player::make(std::uint32_t fileSize) {
  // The bound is 248 MiB. Refusing a file of exactly that size too keeps the budget computed in
  // the constructor at 1 byte or more, never wrapped.
  if (fileSize >= kMemoryBytes - kReservedBytes) return nullptr;
  // malloc(0) may answer null, which would pass for a lack of memory, so an empty file still gets
  // one byte.
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(fileSize == 0 ? 1 : fileSize));
  if (bytes == nullptr) return nullptr;
  auto* player = new (std::nothrow) Player(bytes, fileSize);
  // The player owns the bytes only once it exists; until then they are freed here.
  if (player == nullptr) std::free(bytes);
  return player;
}

Player::Player(std::uint8_t* bytes, std::uint32_t size)
    : file(bytes), fileBytes(size), budget(kMemoryBytes - kReservedBytes - size) {}

Player::~Player() {
  // The decoder goes first: it was opened over file and its blocks belong to budget, so both must
  // outlive it.
  flic_close(decoder);
  budget.give(rgba);
  budget.give(stampPixels);
  std::free(file);
}

// Runs before libflic opens the file, so that refuse can quote the picture's size even when that
// opening fails. A header that cannot be read leaves the names empty and the sizes 0.
void Player::readHeaderFacts() {
  ReaderSession header(
      std::make_unique<ByteStream>(std::span<const std::uint8_t>(file, fileBytes)));
  AnimationInfo facts;
  if (header.openHeader(newVornFileAnalyzer()) != ReaderSession::Opened::ok ||
      header.readInfo(facts) != nullptr)
    return;
  format = facts.format;
  compressionName = facts.compression;
  about.bits = facts.bits;
  about.width = facts.width;
  about.height = facts.height;
}

// Sets why and hands the same error back, so a caller can return it directly.
flic_error Player::refuse(flic_error error) {
  if (error == FLIC_ERR_STOPPED) {
    why = flic_stop_text(decoder);
    return error;
  }
  why = flic_strerror(error);
  if (error != FLIC_ERR_LIMIT || about.width == 0 || about.height == 0) return error;
  // Widened before multiplying, since two 32-bit sizes can overflow 32 bits. 5000 × 5000 is
  // 25,000,000, above kMaxPixels (20,971,520), and gets the first ending below; 4000 × 4000 is
  // 16,000,000 and gets the one about memory.
  const std::uint64_t pixels = std::uint64_t{about.width} * about.height;
  why += " (" + std::to_string(about.width) + " \u00d7 " + std::to_string(about.height) + " is " +
         groupedDigits(pixels) + " pixels";
  why += pixels > kMaxPixels ? "; the player takes up to " + groupedDigits(kMaxPixels) + ")"
                             : ", more than the player's memory holds beside the file's " +
                                   groupedDigits(fileBytes) + " bytes)";
  return error;
}

flic_error Player::open() {
  readHeaderFacts();
  flic_options options;
  flic_options_init(&options);
  options.allocator = &budget.allocator();
  options.max_pixels = kMaxPixels;
  options.max_bytes = budget.bytes();
  if (const flic_error opened = flic_open_memory(file, fileBytes, &options, &decoder);
      opened != FLIC_OK)
    return refuse(opened);

  // From here libflic's facts replace the sizes the header reader gave.
  const flic_info& facts = *flic_get_info(decoder);
  about.width = facts.width;
  about.height = facts.height;
  about.frames = facts.frame_count;
  about.delayMs = facts.delay_ms;
  about.durationNum = word(facts.duration_num);
  about.durationDen = word(facts.duration_den);
  const FrameDuration shown = shownDuration({facts.duration_num, facts.duration_den});
  about.shownNum = word(shown.num);
  about.shownDen = word(shown.den);
  about.aspectX = facts.aspect_x;
  about.aspectY = facts.aspect_y;
  const PixelAspect pixel = pixelAspectOf(facts.aspect_x, facts.aspect_y).value_or(PixelAspect{});
  about.pixelWidth = pixel.x;
  about.pixelHeight = pixel.y;

  // The picture's RGBA beside the decoder's own copies: past the budget,
  // the picture is too large for the player.
  rgba = static_cast<std::uint8_t*>(budget.take(std::size_t{facts.width} * facts.height * 4));
  if (rgba == nullptr) return refuse(FLIC_ERR_LIMIT);
  if (const flic_error first = nextFrame(); first != FLIC_OK) return refuse(first);
  // Read last, so that the stamp only gets memory the picture and the decoder have left over. Its
  // failure does not fail the opening.
  readStamp();
  // Set only now: until then imageRgba answers null, and step and rewind refuse to run.
  playable = true;
  return FLIC_OK;
}

flic_error Player::nextFrame() {
  const std::size_t stride = std::size_t{about.width} * 4;
  flic_frame frame;
  const flic_error given =
      flic_next_frame(decoder, FLIC_RGBA, rgba, stride, stride * about.height, nullptr, &frame);
  if (given == FLIC_OK) about.frame = frame.number;
  return given;
}

void Player::readStamp() {
  const flic_info& facts = *flic_get_info(decoder);
  if (facts.has_stamp == 0) return;
  // Read once, now: a stamp the memory cannot hold beside the picture is
  // not offered.
  const std::size_t stride = std::size_t{facts.stamp_width} * 4;
  const std::size_t size = stride * facts.stamp_height;
  stampPixels = static_cast<std::uint8_t*>(budget.take(size));
  if (stampPixels == nullptr) return;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (flic_read_stamp(decoder, FLIC_RGBA, stampPixels, stride, size, nullptr, &width, &height) !=
          FLIC_OK ||
      width != facts.stamp_width || height != facts.stamp_height) {
    // Given back and nulled, so that the destructor does not release the block a second time.
    budget.give(stampPixels);
    stampPixels = nullptr;
    return;
  }
  about.hasStamp = 1;
  about.stampWidth = width;
  about.stampHeight = height;
}

flic_error Player::rewind() {
  if (!playable) return FLIC_ERR_ARGUMENT;
  // Cleared first, as step answers 0 while a stop stands; a player that stopped in step is still
  // playable and can start again here.
  about.stopFrame = 0;
  why.clear();
  flic_error rewound = flic_rewind(decoder);
  if (rewound == FLIC_OK) rewound = nextFrame();
  if (rewound == FLIC_OK) return FLIC_OK;
  // Nothing plays on: the stop stands at frame 1, with the reason.
  playable = false;
  about.stopFrame = 1;
  return refuse(rewound);
}

std::uint32_t Player::step() {
  if (!playable || about.stopFrame != 0) return 0;
  // The frame about to be asked for, used as the stop when libflic names none: of 10 frames, 5
  // after 4, and 1 after 10.
  const std::uint32_t due = about.frame >= about.frames ? 1 : about.frame + 1;
  const flic_error given = nextFrame();
  if (given == FLIC_OK) return about.frame;
  const flic_stop stop = flic_get_stop(decoder);
  about.stopFrame = stop.reason != FLIC_STOP_NONE ? stop.frame : due;
  refuse(given);
  return 0;
}
