// Every whole file of the real-file corpus, played through the module,
// encoded again in both profiles and played back: the same pictures,
// palettes, timing and aspect, twice round and into frame 1 again. FFmpeg's
// decode of each new file shows the same frames too (the ring frame as one
// more frame, as FFmpeg shows it). Prints the sizes beside the original's.
#include <cstdio>
#include <iostream>

#include "EncodeSupport.h"
#include "corpus/CorpusSupport.h"

namespace {

using flic::encode::Profile;
using flic::encode::Settings;
using flic::encode::Variant;

std::vector<std::string> wholeFiles() {
  std::vector<std::string> files;
  for (const corpus::ManifestRow& row : corpus::readManifest())
    if (row.get("structure_anomalies") == "-") files.push_back(row.file());
  return files;
}

// FFmpeg's palette expansion of 6-bit components: v -> 4v + v / 16.
std::uint8_t ffmpegSixBit(std::uint8_t c) {
  const std::uint32_t v = c >> 2u;
  return static_cast<std::uint8_t>((v << 2u) | (v >> 4u));
}

void expectFfmpegSees(const std::vector<std::uint8_t>& file, const Playback& want, bool sixBit,
                      const std::string& label) {
  if (!corpus::ffmpegAvailable()) return;
  corpus::TempFile out("flic-reencode");
  ASSERT_TRUE(out.write(file));
  corpus::FfmpegDecode ffmpeg(out.path(), true);
  ASSERT_TRUE(ffmpeg.started());
  const std::size_t pixels = std::size_t{want.width} * want.height;
  std::vector<std::uint8_t> got(pixels * 3);
  // Frames 1..N, then the ring frame, which shows frame 1.
  for (std::uint32_t i = 0; i <= want.frames; ++i) {
    const PlayedPicture& p = want.steps[i % want.frames];
    ASSERT_TRUE(ffmpeg.read(got.data(), got.size()))
        << label << ": FFmpeg ends before frame " << i + 1;
    std::size_t differing = 0;
    for (std::size_t k = 0; k < pixels && differing == 0; ++k)
      for (std::size_t c = 0; c < 3; ++c) {
        std::uint8_t v = p.palette[3 * std::size_t{p.pixels[k]} + c];
        if (sixBit) v = ffmpegSixBit(v);
        if (got[3 * k + c] != v) ++differing;
      }
    EXPECT_EQ(differing, 0u) << label << ": FFmpeg's frame " << i + 1;
  }
  EXPECT_EQ(ffmpeg.drain(), 0u) << label << ": FFmpeg shows more frames";
  EXPECT_EQ(ffmpeg.finish(), 0) << label << ": " << ffmpeg.messages();
}

class CorpusReencode : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReencode, PlaysBackTheSameFramesInBothProfiles) {
  Bytes original;
  ASSERT_TRUE(corpus::readFile(corpus::folder() + "/" + GetParam(), original));
  const bool flc = word(original, 4) == FLC_MAGIC;
  const Playback source = playThroughModule(original, word(original, 6) - 1);
  ASSERT_TRUE(source.opened);
  const std::uint32_t n = source.frames;
  ASSERT_GE(source.steps.size(), n) << "the module plays every frame of a whole file";
  Sequence frames{source.width, source.height, {source.steps.begin(), source.steps.begin() + n}};

  std::string sizes = GetParam() + ": original " + std::to_string(original.size());
  for (const Profile profile : {Profile::compatible, Profile::smallest}) {
    Settings settings;
    settings.variant = flc ? Variant::flc : Variant::fli;
    settings.profile = profile;
    settings.frameDuration =
        flc ? flic::encode::Duration{source.delayMs, 1000}
            : flic::encode::Duration{(source.delayMs * 70ull + 999) / 1000, 70};
    settings.aspectX = static_cast<std::uint16_t>(source.aspectX);
    settings.aspectY = static_cast<std::uint16_t>(source.aspectY);
    const std::vector<std::uint8_t> file = encodeSequence(frames, settings);
    const std::string label =
        GetParam() + (profile == Profile::smallest ? " smallest" : " compatible");
    expectPlaysBack(file, frames, false, label);
    const Playback again = playThroughModule(file, 0);
    EXPECT_EQ(again.delayMs, source.delayMs) << label;
    EXPECT_EQ(again.aspectX, source.aspectX) << label;
    EXPECT_EQ(again.aspectY, source.aspectY) << label;
    Playback want = source;
    want.steps.resize(n);
    expectFfmpegSees(file, want, !flc && profile == Profile::compatible, label);
    sizes += std::string(profile == Profile::smallest ? ", smallest " : ", compatible ") +
             std::to_string(file.size());
  }
  std::cout << sizes << "\n";
}

INSTANTIATE_TEST_SUITE_P(Whole, CorpusReencode, ::testing::ValuesIn(wholeFiles()),
                         [](const auto& param) { return corpus::caseName(param.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusReencode);

}  // namespace
