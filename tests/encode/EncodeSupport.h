// Frames for the encoder tests and the expectations they share: a sequence
// of pictures with palettes, encoded with given settings and played back
// through the module.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/FlicEncoder.h"
#include "support/ModulePlayback.h"

struct Sequence {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<PlayedPicture> frames;
};

inline std::vector<std::uint8_t> encodeSequence(const Sequence& s, flic::encode::Settings settings,
                                                flic::encode::Statistics* stats = nullptr) {
  settings.width = s.width;
  settings.height = s.height;
  flic::encode::Encoder encoder(settings);
  EXPECT_EQ(encoder.status(), flic::encode::Status::ok);
  for (const PlayedPicture& f : s.frames)
    EXPECT_EQ(encoder.add({f.pixels.data(), f.palette.data()}), flic::encode::Status::ok);
  std::vector<std::uint8_t> file;
  EXPECT_EQ(encoder.finish(file), flic::encode::Status::ok);
  if (stats != nullptr) *stats = encoder.statistics();
  return file;
}

// Colours as an FLI palette of 6-bit components holds them.
inline std::array<std::uint8_t, 768> sixBitPalette(std::array<std::uint8_t, 768> p) {
  for (std::uint8_t& c : p) c = static_cast<std::uint8_t>(std::min(63, (c + 2) / 4) * 4);
  return p;
}

// The module plays 1..N, then (through the ring frame or frame 1 again)
// 1..N and 1: 2N + 1 pictures, each the frame encoded.
inline void expectPlaysBack(const std::vector<std::uint8_t>& file, const Sequence& s, bool sixBit,
                            const std::string& label) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.frames.size());
  const Playback played = playThroughModule(file, 2 * n);
  ASSERT_TRUE(played.opened) << label;
  ASSERT_EQ(played.steps.size(), 2 * std::size_t{n} + 1) << label;
  EXPECT_EQ(played.frames, n) << label;
  for (std::size_t i = 0; i < played.steps.size(); ++i) {
    PlayedPicture want = s.frames[i % n];
    if (sixBit) want.palette = sixBitPalette(want.palette);
    EXPECT_TRUE(played.steps[i].pixels == want.pixels) << label << ": pixels of step " << i;
    EXPECT_TRUE(played.steps[i].palette == want.palette) << label << ": palette of step " << i;
  }
}
