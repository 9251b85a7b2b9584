// Generated sequences encoded in every variant and profile and played back
// through the module: every picture and palette comes back, twice round and
// into frame 1 again, with and without the ring frame.
#include <algorithm>
#include <functional>
#include <random>

#include "EncodeSupport.h"

namespace {

using flic::encode::Profile;
using flic::encode::Settings;
using flic::encode::Variant;

// Takes 768 draws from the caller's generator, so a second call with the same generator gives a
// different palette. Each draw keeps its low 8 bits, so components span 0 to 255 and are not
// limited to 6-bit steps.
std::array<std::uint8_t, 768> randomPalette(std::mt19937& random) {
  std::array<std::uint8_t, 768> p{};
  for (std::uint8_t& c : p) c = static_cast<std::uint8_t>(random());
  return p;
}

PlayedPicture blank(std::uint32_t w, std::uint32_t h, const std::array<std::uint8_t, 768>& p) {
  return {std::vector<std::uint8_t>(std::size_t{w} * h, 0), p};
}

// The sequence is built only when the test body calls make, so registering the tests copies a name
// and a function but no pictures.
struct Scene {
  const char* name;
  std::function<Sequence()> make;
};

// The seed comes from the size alone (7 x 5 gives 222), so a scene is the same in every run and
// mode. Pixels lie in 0 to values - 1: values of 1 gives all zeros, and 0 is not allowed, since it
// is the divisor.
Sequence noise(std::uint32_t w, std::uint32_t h, std::uint32_t frames, std::uint32_t values) {
  std::mt19937 random(w * 31 + h);
  Sequence s{w, h, {}};
  // Drawn once, before the loop, so that the frames differ in pixels only.
  const auto palette = randomPalette(random);
  for (std::uint32_t f = 0; f < frames; ++f) {
    PlayedPicture p = blank(w, h, palette);
    for (std::uint8_t& b : p.pixels) b = static_cast<std::uint8_t>(random() % values);
    s.frames.push_back(p);
  }
  return s;
}

// A box moving over a striped background: small changes, long skips.
Sequence movingBox(std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  std::mt19937 random(5);
  Sequence s{w, h, {}};
  const auto palette = randomPalette(random);
  for (std::uint32_t f = 0; f < frames; ++f) {
    PlayedPicture p = blank(w, h, palette);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        p.pixels[y * w + x] = static_cast<std::uint8_t>((y / 3) % 5);
    // In frame f the box has its left edge at 3f and its top at f, 7 wide and 4 high, cut off at
    // the picture's edges: frame 7 covers columns 21 to 27 and rows 7 to 10. Its values 200 to 202
    // never occur in the stripes (0 to 4), so each box pixel differs from the background.
    for (std::uint32_t y = f; y < std::min(h, f + 4); ++y)
      for (std::uint32_t x = 3 * f; x < std::min(w, 3 * f + 7); ++x)
        p.pixels[y * w + x] = static_cast<std::uint8_t>(200 + (x + y) % 3);
    s.frames.push_back(p);
  }
  return s;
}

const Scene kScenes[] = {
    {"OddWidthNoise", [] { return noise(7, 5, 6, 4); }},
    {"WideNoiseOfFewValues", [] { return noise(333, 9, 4, 2); }},
    {"OnePixel",
     [] {
       Sequence s = noise(1, 1, 5, 256);
       // Makes one frame repeat its predecessor, so that even a single pixel has a step without
       // change.
       s.frames[2] = s.frames[1];
       return s;
     }},
    {"OneColumn", [] { return noise(1, 40, 4, 3); }},
    {"OneRow", [] { return noise(301, 1, 4, 3); }},
    {"PaletteOnlyChanges",
     [] {
       Sequence s = noise(16, 8, 1, 256);
       std::mt19937 random(3);
       for (int f = 0; f < 4; ++f) {
         PlayedPicture p = s.frames.back();
         // Flips bits in the first component of one random entry; the index is at most 765. XOR
         // with a nonzero value always changes the byte, so no step is left without a palette
         // change.
         p.palette[static_cast<std::size_t>(3 * (random() % 256))] ^= 0x5A;
         // Replaces the whole palette once, the flipped byte included; the last frame then starts
         // from this new palette.
         if (f == 2) p.palette = randomPalette(random);
         s.frames.push_back(p);
       }
       return s;
     }},
    {"UnchangedFrames",
     [] {
       Sequence s = noise(20, 10, 1, 8);
       s.frames.resize(5, s.frames[0]);
       return s;
     }},
    {"FullChangesAndBlack",
     [] {
       Sequence s = noise(64, 32, 3, 256);
       // With the blank frame appended below, the order is noise, black, noise, noise, black:
       // black is both entered and left, and also comes last before the return to frame 1.
       s.frames.insert(s.frames.begin() + 1, blank(64, 32, s.frames[0].palette));
       s.frames.push_back(blank(64, 32, s.frames[0].palette));
       return s;
     }},
    {"MovingBoxWiderThanASkip", [] { return movingBox(600, 20, 8); }},
    {"LongRuns",
     [] {
       // One possible value makes all three frames zero. Frame 1 is then filled with stretches of
       // 400 that ignore row ends: row 0 holds 400 ones and 300 twos, row 1 goes on with 100 twos.
       Sequence s = noise(700, 3, 3, 1);
       for (std::size_t i = 0; i < s.frames[1].pixels.size(); ++i)
         s.frames[1].pixels[i] = static_cast<std::uint8_t>(i / 400 + 1);
       return s;
     }},
};

struct Mode {
  Variant variant;
  Profile profile;
  bool ring;
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<Scene, Mode>> {};

TEST_P(RoundTrip, PlaysBackEveryFrameAndPalette) {
  const auto& [scene, mode] = GetParam();
  const Sequence s = scene.make();
  Settings settings;
  settings.variant = mode.variant;
  settings.profile = mode.profile;
  settings.ringFrame = mode.ring;
  const std::vector<std::uint8_t> file = encodeSequence(s, settings);
  // Set for compatible FLI only; the smallest FLI profile is checked with the flag off, like both
  // FLC profiles.
  const bool sixBit = mode.variant == Variant::fli && mode.profile == Profile::compatible;
  expectPlaysBack(file, s, sixBit, scene.name);
}

// Keeps to letters, as GoogleTest names require, and tells all six modes apart, for example
// FliCompatibleNoRing.
std::string modeName(const Mode& m) {
  return std::string(m.variant == Variant::flc ? "Flc" : "Fli") +
         (m.profile == Profile::smallest ? "Smallest" : "Compatible") + (m.ring ? "" : "NoRing");
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RoundTrip,
    ::testing::Combine(::testing::ValuesIn(kScenes),
                       ::testing::Values(Mode{Variant::flc, Profile::smallest, true},
                                         Mode{Variant::flc, Profile::compatible, true},
                                         Mode{Variant::fli, Profile::smallest, true},
                                         Mode{Variant::fli, Profile::compatible, true},
                                         Mode{Variant::flc, Profile::smallest, false},
                                         Mode{Variant::fli, Profile::compatible, false})),
    [](const auto& param) {
      return std::string(std::get<0>(param.param).name) + modeName(std::get<1>(param.param));
    });

}  // namespace
