// What the encoder writes around the pictures: the header's fields, the
// chunk types each profile may use, the postage stamp, and the refusals.
#include <random>
#include <set>

#include "EncodeSupport.h"
#include "decode/ChunkTypes.h"
#include "support/Bytes.h"

namespace {

using flic::encode::Encoder;
using flic::encode::Profile;
using flic::encode::Settings;
using flic::encode::Status;
using flic::encode::Variant;
using File = std::vector<std::uint8_t>;

// What walk gathers from a file's raw bytes. evenChunks turns false at the first chunk of odd size
// in whatever frame and stays false. end is the offset just past the last frame walked; it stays
// at 128, the length of the file header, when no frame follows, so comparing it with the file size
// shows up leftover bytes.
struct Walk {
  std::vector<std::size_t> frameOffsets;
  std::set<std::uint32_t> chunkTypes;
  bool evenChunks = true;
  std::size_t end = 128;
};

// Follows the sizes stored in the file instead of playing it. A frame opens with a 32-bit size, a
// 16-bit type and a 16-bit chunk count inside a 16-byte header; a chunk opens with a 32-bit size
// and a 16-bit type. Both sizes include their own headers, so adding one to an offset gives the
// next frame or chunk. Mismatches are reported with EXPECT, so the walk goes on past them.
Walk walk(const File& f) {
  Walk w;
  for (std::size_t p = 128; p + 16 <= f.size(); p += dword(f, p)) {
    EXPECT_EQ(word(f, p + 4), FRAME_TYPE) << "frame at " << p;
    w.frameOffsets.push_back(p);
    std::size_t c = p + 16;
    for (std::uint32_t i = 0; i < word(f, p + 6); ++i) {
      w.chunkTypes.insert(word(f, c + 4));
      w.evenChunks = w.evenChunks && dword(f, c) % 2 == 0;
      c += dword(f, c);
    }
    EXPECT_EQ(c, p + dword(f, p)) << "the chunks fill the frame at " << p;
    w.end = p + dword(f, p);
    // A frame size of 0 would leave p in place and loop forever; any size below 16 cannot even
    // hold the frame header.
    if (dword(f, p) < 16) break;
  }
  return w;
}

// Repeatable test pictures: the generator is seeded from w + h, so equal sizes give equal
// sequences. One picture is carried through the loop and altered for each frame, so neighbouring
// frames share much of their content and leave the encoder deltas to find.
Sequence sample(std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  std::mt19937 random(w + h);
  Sequence s{w, h, {}};
  PlayedPicture p;
  p.pixels.resize(std::size_t{w} * h);
  for (std::uint8_t& c : p.palette) c = static_cast<std::uint8_t>(random());
  for (std::uint32_t f = 0; f < frames; ++f) {
    // Steps of 1 to 5 rewrite about one pixel in three; the rest keep the previous frame's value,
    // or 0 in the first frame.
    for (std::size_t i = 0; i < p.pixels.size(); i += 1 + random() % 5)
      p.pixels[i] = static_cast<std::uint8_t>(random() % 7);
    // Changes the first component of entry 10 from the third frame on. Pixels hold only 0 to 6, so
    // this palette change alters no visible colour and is caught only where palettes themselves
    // are compared.
    if (f == 2) p.palette[30] ^= 1;
    s.frames.push_back(p);
  }
  return s;
}

TEST(FileLayout, HeaderFieldsAreExact) {
  const Sequence s = sample(33, 17, 4);
  for (const Variant variant : {Variant::flc, Variant::fli}) {
    Settings settings;
    settings.variant = variant;
    settings.frameDuration = {1, 14};  // 5 ticks of 1/70 s; not whole milliseconds
    if (variant == Variant::flc) settings.frameDuration = {3, 40};  // 75 ms
    settings.aspectX = 6;
    settings.aspectY = 5;
    const File f = encodeSequence(s, settings);
    const Walk w = walk(f);
    EXPECT_EQ(dword(f, 0), f.size());
    EXPECT_EQ(w.end, f.size());
    EXPECT_EQ(word(f, 4), variant == Variant::flc ? FLC_MAGIC : FLI_MAGIC);
    // The header counts the four pictures only; the ring frame, the fifth one walked below, is not
    // included.
    EXPECT_EQ(word(f, 6), 4u);
    EXPECT_EQ(word(f, 8), 33u);
    EXPECT_EQ(word(f, 10), 17u);
    EXPECT_EQ(word(f, 12), 8u);
    EXPECT_EQ(word(f, 14), 3u);
    EXPECT_EQ(dword(f, 16), variant == Variant::flc ? 75u : 5u);
    EXPECT_EQ(word(f, 38), 6u);
    EXPECT_EQ(word(f, 40), 5u);
    ASSERT_EQ(w.frameOffsets.size(), 5u) << "four frames and the ring frame";
    if (variant == Variant::flc) {
      // Offsets 80 and 84 of an FLC header point to frames 1 and 2. The size assertion above must
      // come first, since it guards these indexes.
      EXPECT_EQ(dword(f, 80), w.frameOffsets[0]);
      EXPECT_EQ(dword(f, 84), w.frameOffsets[1]);
    }
    const Playback played = playThroughModule(f, 0);
    // The module answers in whole milliseconds: 5 ticks are 5 * 1000 / 70 = 71.43, truncated to
    // 71.
    EXPECT_EQ(played.delayMs, variant == Variant::flc ? 75u : 71u);
    EXPECT_EQ(played.aspectX, 6u);
    EXPECT_EQ(played.aspectY, 5u);
  }
}

TEST(FileLayout, WithoutTheRingFrameTheFlagsAreZeroAndNoFrameFollows) {
  Settings settings;
  settings.ringFrame = false;
  const File f = encodeSequence(sample(10, 10, 3), settings);
  EXPECT_EQ(word(f, 14), 0u);
  EXPECT_EQ(walk(f).frameOffsets.size(), 3u);
}

TEST(FileLayout, EachProfileWritesOnlyItsChunkTypes) {
  // Odd widths, full changes and small ones: every kind of frame.
  Sequence s = sample(301, 40, 6);
  std::mt19937 random(1);
  // Noise over the whole of the fourth frame makes both the step into it and the step out of it
  // change nearly every pixel.
  for (std::uint8_t& b : s.frames[3].pixels) b = static_cast<std::uint8_t>(random());
  struct Case {
    Variant variant;
    Profile profile;
    std::set<std::uint32_t> allowed;
  };
  const Case cases[] = {
      {Variant::flc,
       Profile::compatible,
       {COLOR_256, DELTA_FLC, BLACK, BYTE_RUN, FLI_COPY, PSTAMP}},
      {Variant::fli, Profile::compatible, {COLOR_64, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY}},
      {Variant::flc,
       Profile::smallest,
       {COLOR_256, DELTA_FLC, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY, PSTAMP}},
      {Variant::fli,
       Profile::smallest,
       {COLOR_256, DELTA_FLC, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.variant = c.variant;
    settings.profile = c.profile;
    const Walk w = walk(encodeSequence(s, settings));
    // Checks only that nothing outside the allowed set appears; a listed type that the encoder
    // never chose does not fail the test.
    for (const std::uint32_t type : w.chunkTypes) {
      EXPECT_TRUE(c.allowed.count(type)) << "chunk type " << type;
    }
    if (c.profile == Profile::compatible) {
      EXPECT_TRUE(w.evenChunks);
    }
  }
}

TEST(FileLayout, CompatibleByteRunRowsHoldAtMost255Packets) {
  // Alternating runs of 3 make the cheapest row 334 runs: the compatible
  // profile trades bytes for a count its byte holds.
  Sequence s{1002, 2, {}};
  PlayedPicture p;
  p.pixels.resize(2004);
  for (std::size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = static_cast<std::uint8_t>(1 + (i % 1002) / 3 % 2);
  s.frames.push_back(p);
  Settings settings;
  settings.profile = Profile::compatible;
  settings.postageStamp = false;
  const File f = encodeSequence(s, settings);
  // Frame 1's BYTE_RUN chunk.
  std::size_t c = 128 + 16;
  while (word(f, c + 4) != 15 && c < f.size()) c += dword(f, c);
  ASSERT_LT(c, f.size());
  // Skips the 6-byte chunk header. Each row then starts with a packet count byte, which the loop
  // steps over, counting the packets itself until they cover 1002 pixels.
  std::size_t at = c + 6;
  for (int row = 0; row < 2; ++row) {
    std::uint32_t packets = 0;
    ++at;
    for (std::uint32_t x = 0; x < 1002; ++packets) {
      // A negative count -n is followed by n literal bytes; a positive count repeats the one byte
      // after it. So -3 covers 3 pixels in 4 bytes, and 3 covers 3 pixels in 2 bytes.
      const auto count = static_cast<std::int8_t>(f[at]);
      x += count < 0 ? static_cast<std::uint32_t>(-count) : static_cast<std::uint32_t>(count);
      at += count < 0 ? 1 + static_cast<std::size_t>(-count) : 2;
    }
    EXPECT_LE(packets, 255u) << "row " << row;
  }
  expectPlaysBack(f, s, false, "alternating runs");
}

TEST(FileLayout, TheStampIsTheFrameInTheSixCube) {
  // A wide picture, a small one and a very tall one, so that the limits of 100 x 63 are tried in
  // both directions.
  for (const auto& [w, h] : {std::pair{320u, 200u}, std::pair{40u, 30u}, std::pair{7u, 300u}}) {
    const Sequence s = sample(w, h, 2);
    const File f = encodeSequence(s, Settings{});
    const Playback played = playThroughModule(f, 2);
    ASSERT_TRUE(played.hasStamp);
    const flic::encode::Stamp want =
        flic::encode::makeStamp(s.frames[0].pixels.data(), s.frames[0].palette.data(), w, h);
    EXPECT_EQ(played.stampWidth, want.width);
    EXPECT_EQ(played.stampHeight, want.height);
    EXPECT_LE(want.width, 100u);
    EXPECT_LE(want.height, 63u);
    EXPECT_EQ(played.stamp, want.pixels) << w << "x" << h;
  }
  // Pure colours land on their own cube entries.
  PlayedPicture p{{0, 1, 2, 3}, {}};
  const std::uint8_t colours[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  std::copy(std::begin(colours), std::end(colours), p.palette.begin());
  const flic::encode::Stamp cube = flic::encode::makeStamp(p.pixels.data(), p.palette.data(), 2, 2);
  // A cube index is 36 * red + 6 * green + blue, each level 0 to 5: red gives 180, green 30, and
  // white 180 + 30 + 5 = 215.
  EXPECT_EQ(cube.pixels, (std::vector<std::uint8_t>{0, 36 * 5, 6 * 5, 215}));

  Settings noStamp;
  noStamp.postageStamp = false;
  EXPECT_FALSE(playThroughModule(encodeSequence(sample(8, 8, 1), noStamp), 0).hasStamp);
  Settings fli;
  fli.variant = Variant::fli;
  EXPECT_FALSE(walk(encodeSequence(sample(8, 8, 1), fli)).chunkTypes.count(PSTAMP));
}

TEST(FileLayout, AnUnchangedFrameIsAFrameHeaderAlone) {
  Sequence s = sample(50, 50, 1);
  // With both frames equal, the ring frame, which leads from the last frame back to frame 1, has
  // nothing to change either.
  s.frames.push_back(s.frames[0]);
  flic::encode::Statistics stats;
  const File f = encodeSequence(s, Settings{}, &stats);
  const Walk w = walk(f);
  EXPECT_EQ(dword(f, w.frameOffsets[1]), 16u);
  EXPECT_EQ(stats.emptyFrames, 2u) << "frame 2 and the ring frame";
  // The 128-byte file header, the frame headers and the bytes of each chunk kind must add up to
  // the file size, so the statistics account for the whole file.
  std::uint64_t counted = 128 + stats.frameHeaderBytes;
  for (const auto& kind : stats.kinds) counted += kind.bytes;
  EXPECT_EQ(counted, f.size());
}

// A refusal made by the constructor shows in status(), and finish must return the same status and
// leave the output empty. In the table, 1/3 s is 333.33 ms and 1/100 s is 0.7 of a tick, so
// neither fits its variant's unit.
TEST(FileLayout, RefusalsComeAsStatuses) {
  struct Case {
    const char* name;
    Settings settings;
    Status expected;
  };
  const Case cases[] = {
      {"zero width", {.width = 0, .height = 5}, Status::badSize},
      {"width over 16 bits", {.width = 65536, .height = 5}, Status::badSize},
      {"no whole milliseconds",
       {.width = 5, .height = 5, .frameDuration = {1, 3}},
       Status::badDuration},
      {"no whole ticks",
       {.variant = Variant::fli, .width = 5, .height = 5, .frameDuration = {1, 100}},
       Status::badDuration},
  };
  for (const Case& c : cases) {
    Encoder encoder(c.settings);
    EXPECT_EQ(encoder.status(), c.expected) << c.name;
    File f;
    EXPECT_EQ(encoder.finish(f), c.expected) << c.name;
    EXPECT_TRUE(f.empty()) << c.name;
  }

  Encoder empty(Settings{.width = 2, .height = 2});
  File f;
  EXPECT_EQ(empty.finish(f), Status::noFrames);

  const std::vector<std::uint8_t> pixel(1, 0);
  std::array<std::uint8_t, 768> palette{};
  Encoder many(Settings{.width = 1, .height = 1});
  // 65535 is the most the header's 16-bit frame count holds. The refused add after it must not
  // spoil the encoder: finish still succeeds with the frames already accepted.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(many.add({pixel.data(), palette.data()}), Status::ok);
  EXPECT_EQ(many.add({pixel.data(), palette.data()}), Status::tooManyFrames);
  EXPECT_EQ(many.finish(f), Status::ok);
  EXPECT_EQ(word(f, 6), 65535u);

  // 0x81 is 129, which is not a multiple of 4 and so has no exact 6-bit form. It sits in entry 1,
  // while the only pixel uses entry 0: unused entries must be exact too.
  palette[5] = 0x81;
  Encoder exact(Settings{.variant = Variant::fli,
                         .profile = Profile::compatible,
                         .width = 1,
                         .height = 1,
                         .exactColours = true});
  EXPECT_EQ(exact.add({pixel.data(), palette.data()}), Status::colourNotExact);
  Encoder exactSmallest(
      Settings{.variant = Variant::fli, .width = 1, .height = 1, .exactColours = true});
  EXPECT_EQ(exactSmallest.add({pixel.data(), palette.data()}), Status::ok)
      << "the smallest profile keeps 8-bit colours in FLI files too";
}

// FLC speeds count milliseconds and FLI speeds ticks of 1/70 s, so 1/10 s is 100 or 7. exactSpeed
// gives no value when the duration is not a whole number of units or overflows: 5,000,000 s is
// 5,000,000,000 ms, above 4,294,967,295. A zero duration is accepted as speed 0.
TEST(FileLayout, SpeedsFromDurations) {
  using flic::encode::exactSpeed;
  using flic::encode::nearestSpeed;
  EXPECT_EQ(exactSpeed(Variant::flc, {1, 10}), 100u);
  EXPECT_EQ(exactSpeed(Variant::fli, {1, 10}), 7u);
  EXPECT_EQ(exactSpeed(Variant::fli, {1, 20}), std::nullopt);
  EXPECT_EQ(nearestSpeed(Variant::fli, {1, 20}), 4u) << "3.5 ticks rounds up";
  EXPECT_EQ(exactSpeed(Variant::flc, {0, 1}), 0u);
  EXPECT_EQ(exactSpeed(Variant::flc, {5000000, 1}), std::nullopt) << "past 32 bits";
}

}  // namespace
