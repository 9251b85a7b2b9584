/*
 * Encodes a sequence of pictures into one FLIC file held in memory. The constructor checks the
 * settings, and add then encodes each frame as a change from the one before and appends it to a
 * growing body. Frame 1 is only stored at first, because its palette chunk depends on the last
 * frame's palette; finish encodes it, adds the ring frame and puts header, frame 1, body and ring
 * together. A FrameBuilder collects the chunks of one frame, keeping the smallest picture chunk
 * among the candidates, and appendFrame turns them into bytes and counts them for the statistics.
 * The first and last pictures and palettes in State link these steps.
 */
#include "encode/FlicEncoder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "encode/ChunkPayloads.h"
#include "encode/PostageStamp.h"

namespace flic::encode {

namespace {

constexpr std::uint32_t kFrameType = 0xF1FA;
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kFrameHeaderSize = 16;
// The header stores the frame count in 16 bits.
constexpr std::uint32_t kMaxFrames = 65535;

using Palette = std::array<std::uint8_t, 768>;
__extension__ typedef unsigned __int128 Wide;  // num x 1000 without overflow

// What the profile lets a frame hold.
struct Allowed {
  bool deltaFli = false;
  bool deltaFlc = false;
  bool sixBitColour = false;
  bool evenChunks = false;
  // The default sets no real limit, since a row is at most 65535 pixels wide. The compatible
  // profile lowers it to 255, so that the count byte of a row is exact.
  std::uint32_t byteRunPackets = 0xFFFFFFFF;
};

Allowed allowedBy(const Settings& s) {
  Allowed a;
  const bool fli = s.variant == Variant::fli;
  if (s.profile == Profile::smallest) {
    a.deltaFli = a.deltaFlc = true;
  } else {
    a.deltaFli = fli;
    a.deltaFlc = !fli;
    a.sixBitColour = fli;
    a.evenChunks = true;
    a.byteRunPackets = 255;
  }
  return a;
}

// 255 becomes 252: the nearest multiple of 4 that 6 bits hold.
std::uint8_t sixBitComponent(std::uint8_t c) {
  // Adding 2 before the division rounds to the nearest multiple, halves upwards: 5 becomes 4, 6
  // becomes 8, and multiples of 4 stay as they are. The cap at 63 matters for 254 and 255, which
  // would otherwise reach 64 x 4 = 256 and wrap to 0.
  return static_cast<std::uint8_t>(std::min(63, (c + 2) / 4) * 4);
}

// The payload excludes the 6-byte chunk header and any pad byte; appendFrame adds both.
struct Chunk {
  std::uint16_t type = 0;
  Bytes payload;
};

}  // namespace

const char* describe(Status status) {
  switch (status) {
    case Status::ok:
      return "ok";
    case Status::badSize:
      return "the picture must be 1 to 65535 pixels wide and high";
    case Status::badDuration:
      return "the frame time is not a whole number of the file's speed units";
    case Status::noFrames:
      return "there are no frames to write";
    case Status::tooManyFrames:
      return "a FLIC file holds at most 65535 frames";
    case Status::colourNotExact:
      return "a colour has a component that is not a multiple of 4, which an FLI palette "
             "cannot hold";
    case Status::tooLarge:
      return "the file would pass 4 GiB, the largest size its header holds";
    case Status::finished:
      return "the file has already been finished";
  }
  return "unknown";
}

std::optional<std::uint32_t> exactSpeed(Variant variant, Duration d) {
  // Units per second. A frame time of 1/10 s gives 100 for FLC and 7 for FLI, while 1/25 s gives
  // 40 for FLC and nothing for FLI, as 70 / 25 is not whole.
  const Wide units = variant == Variant::flc ? 1000 : 70;
  if (d.den == 0) return std::nullopt;
  const Wide scaled = static_cast<Wide>(d.num) * units;
  if (scaled % d.den != 0 || scaled / d.den > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(scaled / d.den);
}

std::uint32_t nearestSpeed(Variant variant, Duration d) {
  const Wide units = variant == Variant::flc ? 1000 : 70;
  // A zero denominator counts as an endless duration and takes the largest speed; the test also
  // keeps the division below from dividing by zero.
  if (d.den == 0) return 0xFFFFFFFFu;
  const Wide scaled = static_cast<Wide>(d.num) * units;
  // Doubling both sides adds half a unit without fractions: 1/25 s in FLI is (140 + 25) / 50 = 3,
  // the rounded value of 2.8.
  const Wide speed = (2 * scaled + d.den) / (2 * static_cast<Wide>(d.den));
  return speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(speed);
}

// What the encoder carries from one call to the next. The last picture and palette are what a
// reader holds after the newest frame, so each change must be computed against them before they
// are replaced.
struct Encoder::State {
  Allowed allowed;
  std::uint32_t speed = 0;
  std::size_t pixels = 0;
  std::vector<std::uint8_t> firstImage;
  // Palettes are kept after any rounding to 6 bits, so that comparisons use the colours a reader
  // will really have.
  Palette firstPalette{};
  std::vector<std::uint8_t> lastImage;
  Palette lastPalette{};
  Bytes body;  // frames 2 to N
  RowPlanner planner;
  // Keyed by chunk type, so that walking the map gives the kinds in the order Statistics promises.
  std::map<std::uint16_t, Statistics::Kind> kinds;
  std::uint64_t emptyFrames = 0;
  std::uint64_t frameHeaders = 0;
};

Encoder::Encoder(const Settings& chosen) : settings(chosen), work(std::make_unique<State>()) {
  // Works on the encoder's own copy of the settings, so finish can test this flag without looking
  // at the variant.
  if (settings.variant == Variant::fli) settings.postageStamp = false;
  if (settings.width == 0 || settings.width > 65535 || settings.height == 0 ||
      settings.height > 65535) {
    state = Status::badSize;
    return;
  }
  const std::optional<std::uint32_t> speed = exactSpeed(settings.variant, settings.frameDuration);
  if (!speed) {
    state = Status::badDuration;
    return;
  }
  work->speed = *speed;
  work->allowed = allowedBy(settings);
  work->pixels = std::size_t{settings.width} * settings.height;
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Encoder::~Encoder() = default;

std::uint64_t Encoder::bytesSoFar() const { return kHeaderSize + work->body.size(); }

namespace {

// The chunks of one frame, from what the reader holds (before) to the
// frame wanted (after): palette first, then the picture.
class FrameBuilder {
 public:
  FrameBuilder(const Settings& settings, const Allowed& permitted, RowPlanner& rows)
      : s(settings), allowed(permitted), planner(rows) {}

  void palette(const Palette& before, const Palette& after, const bool* force) {
    const std::optional<Bytes> payload =
        colourPayload(before.data(), after.data(), force, allowed.sixBitColour);
    // The type must match the form of the components: colourPayload has divided them by 4 exactly
    // when sixBitColour is set.
    if (payload) chunks.push_back({allowed.sixBitColour ? kColor64 : kColor256, *payload});
  }

  // The whole picture, whatever the reader held.
  void whole(const std::uint8_t* after) {
    const std::size_t n = std::size_t{s.width} * s.height;
    if (std::all_of(after, after + n, [](std::uint8_t b) { return b == 0; })) {
      chunks.push_back({kBlack, {}});
      return;
    }
    Chunk best;
    // Stands for no candidate yet. wholeCandidates falls back to FLI_COPY while it sees this
    // value, so best is filled on return.
    std::size_t bestSize = SIZE_MAX;
    wholeCandidates(after, best, bestSize);
    chunks.push_back(std::move(best));
  }

  // The picture as a change from before: no chunk when nothing changed.
  void change(const std::uint8_t* before, const std::uint8_t* after) {
    const std::size_t n = std::size_t{s.width} * s.height;
    if (std::memcmp(before, after, n) == 0) return;
    if (std::all_of(after, after + n, [](std::uint8_t b) { return b == 0; })) {
      chunks.push_back({kBlack, {}});
      return;
    }
    Chunk best;
    std::size_t bestSize = SIZE_MAX;
    // Only a strictly smaller payload replaces the best one, so on a tie the earlier candidate
    // stays: DELTA_FLI, then DELTA_FLC, then the whole-picture chunks.
    auto consider = [&](std::uint16_t type, std::optional<Bytes>&& payload) {
      if (payload && payload->size() < bestSize) {
        bestSize = payload->size();
        best = {type, std::move(*payload)};
      }
    };
    if (allowed.deltaFli)
      consider(kDeltaFli, deltaFliPayload(planner, before, after, s.width, s.height));
    if (allowed.deltaFlc)
      consider(kDeltaFlc, deltaFlcPayload(planner, before, after, s.width, s.height));
    // A BYTE_RUN row takes at least its count byte and one run per 127
    // pixels: skip planning one when a delta is already as small.
    const std::size_t runFloor = std::size_t{s.height} * (1 + 2 * ((s.width + 126) / 127));
    // At width 320 the floor is 1 + 2 x 3 = 7 bytes a row, or 1400 for 200 rows. Passing over
    // FLI_COPY as well loses nothing, because at widths that are multiples of 4 its rows are
    // longer than the floor. If no delta could be made, bestSize is still SIZE_MAX and a
    // whole-picture chunk is chosen.
    if (bestSize > runFloor) wholeCandidates(after, best, bestSize);
    chunks.push_back(std::move(best));
  }

  void stamp(const std::uint8_t* picture, const Palette& colours) {
    chunks.push_back(
        {kPostageStamp, stampPayload(planner, picture, colours.data(), s.width, s.height)});
  }

  const std::vector<Chunk>& all() const { return chunks; }

 private:
  void wholeCandidates(const std::uint8_t* after, Chunk& best, std::size_t& bestSize) {
    if (std::optional<Bytes> runs =
            byteRunPayload(planner, after, s.width, s.height, allowed.byteRunPackets);
        runs && runs->size() < bestSize) {
      bestSize = runs->size();
      best = {kByteRun, std::move(*runs)};
    }
    // Copy rows of widths that are not a multiple of 4 are read differently
    // by some decoders: only as the last resort.
    const std::size_t copySize = std::size_t{s.width} * s.height;
    // At width 318 a BYTE_RUN or delta is kept even when raw rows would be smaller; the copy is
    // used there only if nothing else could be made.
    if ((s.width % 4 == 0 && copySize < bestSize) || bestSize == SIZE_MAX) {
      bestSize = copySize;
      best = {kFliCopy, copyPayload(after, s.width, s.height)};
    }
  }

  // These are references, so the settings, the permissions and the planner must outlive the
  // builder. Chunks are written in the order the methods were called.
  const Settings& s;
  const Allowed& allowed;
  RowPlanner& planner;
  std::vector<Chunk> chunks;
};

}  // namespace

namespace {

// Appends one frame: its header, then each chunk with its header (and a
// pad byte where chunks must have an even size).
void appendFrame(Bytes& out, const std::vector<Chunk>& chunks, bool evenChunks,
                 std::map<std::uint16_t, Statistics::Kind>& kinds, std::uint64_t& emptyFrames,
                 std::uint64_t& frameHeaders) {
  const std::size_t start = out.size();
  // Room for the frame size, set once the chunks are in. With the type, the chunk count and 8 zero
  // bytes the frame header comes to 16 bytes.
  putDword(out, 0);
  putWord(out, kFrameType);
  putWord(out, static_cast<std::uint32_t>(chunks.size()));
  out.insert(out.end(), 8, 0);
  for (const Chunk& c : chunks) {
    const std::size_t at = out.size();
    const std::size_t padded = c.payload.size() + (evenChunks ? c.payload.size() % 2 : 0);
    // The stored size includes the chunk header and the padding: a payload of 9 bytes is padded to
    // 10 and stored as 16.
    putDword(out, static_cast<std::uint32_t>(6 + padded));
    putWord(out, c.type);
    out.insert(out.end(), c.payload.begin(), c.payload.end());
    out.resize(at + 6 + padded, 0);
    Statistics::Kind& kind = kinds[c.type];
    kind.type = c.type;
    ++kind.chunks;
    kind.bytes += 6 + padded;
  }
  setDword(out, start, static_cast<std::uint32_t>(out.size() - start));
  if (chunks.empty()) ++emptyFrames;
  frameHeaders += kFrameHeaderSize;
}

}  // namespace

Status Encoder::add(const FrameView& frame) {
  if (state != Status::ok) return state;
  // This refusal leaves the state at ok, so the frames already added can still be finished.
  if (frameCount == kMaxFrames) return Status::tooManyFrames;
  State& w = *work;

  Palette colours{};
  std::memcpy(colours.data(), frame.palette, colours.size());
  if (w.allowed.sixBitColour) {
    for (std::uint8_t& c : colours) {
      // Returns before any picture, palette or count has changed, so a refused frame leaves no
      // trace and the caller may add another.
      if (settings.exactColours && c % 4 != 0) return Status::colourNotExact;
      c = sixBitComponent(c);
    }
  }

  if (frameCount == 0) {
    w.firstImage.assign(frame.pixels, frame.pixels + w.pixels);
    w.firstPalette = colours;
    w.lastImage = w.firstImage;
  } else {
    FrameBuilder builder(settings, w.allowed, w.planner);
    const bool none[256] = {};
    builder.palette(w.lastPalette, colours, none);
    // Compares with the previous picture, so lastImage may be replaced only after this call.
    builder.change(w.lastImage.data(), frame.pixels);
    appendFrame(w.body, builder.all(), w.allowed.evenChunks, w.kinds, w.emptyFrames,
                w.frameHeaders);
    w.lastImage.assign(frame.pixels, frame.pixels + w.pixels);
  }
  w.lastPalette = colours;
  ++frameCount;
  return Status::ok;
}

Status Encoder::finish(std::vector<std::uint8_t>& file) {
  if (state != Status::ok) return state;
  // Set before the remaining checks, so a second call answers finished even when this one fails.
  state = Status::finished;
  if (frameCount == 0) return Status::noFrames;
  State& w = *work;

  // Frame 1 plays from an empty reader (zero palette) and, without a ring
  // frame, again on top of the last frame: its palette chunk sets every
  // entry that differs from either.
  bool force[256];
  for (std::uint32_t i = 0; i < 256; ++i)
    force[i] = std::memcmp(w.firstPalette.data() + 3 * i, w.lastPalette.data() + 3 * i, 3) != 0;
  const Palette zero{};
  FrameBuilder first(settings, w.allowed, w.planner);
  first.palette(zero, w.firstPalette, force);
  first.whole(w.firstImage.data());
  if (settings.postageStamp) first.stamp(w.firstImage.data(), w.firstPalette);

  Bytes frame1;
  appendFrame(frame1, first.all(), w.allowed.evenChunks, w.kinds, w.emptyFrames, w.frameHeaders);

  Bytes ring;
  if (settings.ringFrame) {
    FrameBuilder back(settings, w.allowed, w.planner);
    const bool none[256] = {};
    back.palette(w.lastPalette, w.firstPalette, none);
    // With a single frame both pictures and palettes are equal, so the ring frame is a bare
    // 16-byte header and counts as empty.
    back.change(w.lastImage.data(), w.firstImage.data());
    appendFrame(ring, back.all(), w.allowed.evenChunks, w.kinds, w.emptyFrames, w.frameHeaders);
  }

  // The sum is 64 bits wide and checked before it is narrowed to the header's 32-bit size field.
  const std::uint64_t total = kHeaderSize + frame1.size() + w.body.size() + ring.size();
  if (total > 0xFFFFFFFFu) return Status::tooLarge;

  Bytes header;
  putDword(header, static_cast<std::uint32_t>(total));
  putWord(header, settings.variant == Variant::flc ? 0xAF12 : 0xAF11);
  // Counts the frames added, without the ring frame.
  putWord(header, frameCount);
  putWord(header, settings.width);
  putWord(header, settings.height);
  putWord(header, 8);
  putWord(header, settings.ringFrame ? 3 : 0);
  putDword(header, w.speed);
  // The fields so far fill 20 bytes. Each resize pads with zeros up to a fixed offset: the aspect
  // words belong at 38 and the frame positions at 80.
  header.resize(38, 0);
  putWord(header, settings.aspectX);
  putWord(header, settings.aspectY);
  header.resize(80, 0);
  if (settings.variant == Variant::flc) {
    putDword(header, static_cast<std::uint32_t>(kHeaderSize));
    // The second position is where frame 2 begins, or the ring frame when there is just one frame.
    // FLI files leave both fields zero.
    putDword(header, static_cast<std::uint32_t>(kHeaderSize + frame1.size()));
  }
  header.resize(kHeaderSize, 0);

  // The caller's vector is touched only from here on, so a failed finish leaves it as it was.
  file.clear();
  file.reserve(total);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), frame1.begin(), frame1.end());
  file.insert(file.end(), w.body.begin(), w.body.end());
  file.insert(file.end(), ring.begin(), ring.end());
  // Swapping with an empty vector releases the memory, which clear would keep reserved.
  Bytes().swap(w.body);

  stats.kinds.clear();
  for (const auto& entry : w.kinds) stats.kinds.push_back(entry.second);
  stats.emptyFrames = w.emptyFrames;
  stats.frameHeaderBytes = w.frameHeaders;
  return Status::ok;
}

}  // namespace flic::encode
