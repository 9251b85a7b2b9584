// Every corpus file, every generated sample and every file GIMP wrote
// (when GIMP is installed) through the C interface
// gives what `flic convert --frames 2N+1 FILE -` writes: the same frames
// (indices with their palette, RGB, RGBA; from a path, memory and
// callbacks), the same stop and its words, the timing and facts of
// `flic info --json`, and change records that hold exactly what changed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "LibflicSupport.h"
#include "e2e/E2eSupport.h"
#include "e2e/SampleFiles.h"

namespace {

struct Case {
  std::string label;
  std::string path;
};

std::string samplesFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/libflic-samples-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return std::string();
    writeSamples(made);
    return std::string(made);
  }();
  return folder;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Sample& sample : samples())
    out.push_back({"sample_" + testName(sample.name), samplesFolder() + "/" + sample.name});
  // Files GIMP wrote (made at build time when GIMP is installed).
  std::error_code absent;
  std::vector<std::string> gimpFiles;
  for (const auto& entry : std::filesystem::directory_iterator(FLIC_GIMP_DIR, absent))
    if (entry.path().extension() == ".flc") gimpFiles.push_back(entry.path().string());
  std::sort(gimpFiles.begin(), gimpFiles.end());
  for (const std::string& file : gimpFiles)
    out.push_back({"gimp_" + testName(std::filesystem::path(file).filename().string()), file});
  for (const ManifestRow& row : manifest())
    out.push_back({"corpus_" + testName(row.at("file")), corpusPath(row.at("file"))});
  return out;
}

class Conformance : public ::testing::TestWithParam<Case> {};

// The frames flic writes to standard output, its status and its words.
struct Native {
  RunResult run;
  std::vector<std::vector<std::uint8_t>> frames;
};

Native nativeFrames(const std::string& path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t count, const std::vector<std::string>& more = {}) {
  std::vector<std::string> arguments = {"convert", "-q", "--frames", std::to_string(count)};
  arguments.insert(arguments.end(), more.begin(), more.end());
  arguments.push_back(path);
  arguments.push_back("-");
  Native native{runFlic(arguments), {}};
  native.frames = splitFrames(native.run.out, std::size_t{width} * height * 3);
  return native;
}

void expectChangesHold(const Walk& walked, std::uint32_t width, std::uint32_t height) {
  for (std::size_t i = 0; i < walked.frames.size(); ++i) {
    const flic_frame& frame = walked.frames[i];
    SCOPED_TRACE("frame given " + std::to_string(i + 1));
    if (i == 0) {
      EXPECT_EQ(describe(frame.changed), describe({0, 0, width, height}));
      EXPECT_EQ(describe(frame.recoloured), describe({0, 0, width, height}));
      EXPECT_EQ(frame.palette_first, 0u);
      EXPECT_EQ(frame.palette_count, 256u);
      continue;
    }
    const ExpectedChanges expected = changesOf(walked.pixels[i - 1], walked.palettes[i - 1],
                                               walked.pixels[i], walked.palettes[i], width, height);
    EXPECT_EQ(describe(frame.changed), describe(expected.changed));
    EXPECT_EQ(describe(frame.recoloured), describe(expected.recoloured));
    EXPECT_EQ(frame.palette_first, expected.paletteFirst);
    EXPECT_EQ(frame.palette_count, expected.paletteCount);
  }
}

#if defined(FLIC_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{8192} * 8192;

// A picture beyond the default limits, with none: as many frames as flic
// writes and the same stop, without holding the frames (they run to
// hundreds of megabytes).
void expectCountAndStopOfFlic(const std::string& path, std::uint32_t steps) {
  flic_options unlimited;
  flic_options_init(&unlimited);
  unlimited.max_pixels = unlimited.max_bytes = 0;
  OpenResult opened = openPath(path, &unlimited);
  ASSERT_EQ(opened.error, FLIC_OK);
  const flic_info& info = *flic_get_info(opened.decoder.get());
  std::vector<std::uint8_t> indices(std::size_t{info.width} * info.height);
  std::uint32_t given = 0;
  while (given < steps && flic_next_frame(opened.decoder.get(), FLIC_INDICES, indices.data(),
                                          info.width, indices.size(), nullptr, nullptr) == FLIC_OK)
    ++given;

  char pattern[] = "/tmp/libflic-big-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  StandardFiles files;
  files.out = folder + "/out.rgb";
  files.err = folder + "/err.txt";
  ChildProcess convert({FLIC_EXE, "convert", "-q", "--frames", std::to_string(steps), path, "-"},
                       files);
  ASSERT_EQ(convert.error(), 0);
  const int status = convert.wait();
  const std::uintmax_t written = std::filesystem::file_size(files.out);
  const std::vector<std::uint8_t> err = fileBytes(files.err);
  const std::string words(err.begin(), err.end());
  std::filesystem::remove_all(folder);
  EXPECT_EQ(given, written / (indices.size() * 3)) << words;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    EXPECT_NE(words.find(flic_stop_text(opened.decoder.get())), std::string::npos) << words;
  }
}

// The sanitizer build, ten times slower on a loaded machine, walks the
// real files through the library for faults alone and leaves the
// comparisons with flic to the optimised build (the generated samples get
// them in both).
void walkForFaults(const std::string& path) {
  OpenResult opened = openPath(path);
  if (opened.error != FLIC_OK) return;
  const flic_info& info = *flic_get_info(opened.decoder.get());
  std::vector<std::uint8_t> rgb(std::size_t{info.width} * info.height * 3);
  flic_frame frame{};
  flic_error got = FLIC_OK;
  for (std::uint32_t i = 0; i < 2 * info.frame_count + 1 && got == FLIC_OK; ++i)
    got = flic_next_frame(opened.decoder.get(), FLIC_RGB, rgb.data(), std::size_t{info.width} * 3,
                          rgb.size(), nullptr, &frame);
  EXPECT_TRUE(got == FLIC_OK || got == FLIC_ERR_STOPPED) << flic_strerror(got);
  EXPECT_EQ(got == FLIC_ERR_STOPPED, flic_get_stop(opened.decoder.get()).reason != FLIC_STOP_NONE);
}

TEST_P(Conformance, GivesTheFramesStopAndFactsOfFlic) {
  const std::string& path = GetParam().path;
  if (kSanitized && GetParam().label.starts_with("corpus_")) {
    walkForFaults(path);
    return;
  }
  const RunResult infoRun = runFlic({"info", "--json", path});
  OpenResult opened = openPath(path);
  if (infoRun.status != 0) {
    // flic cannot read the header: neither can the library.
    EXPECT_NE(opened.error, FLIC_OK) << infoRun.err;
    return;
  }
  const Json facts = parseJson(infoRun.out);
  const std::uint32_t width = facts["width"], height = facts["height"], count = facts["frames"];
  if (width == 0 || height == 0 || count == 0) {
    EXPECT_EQ(opened.error, width == 0 || height == 0 ? FLIC_ERR_EMPTY_IMAGE : FLIC_ERR_NO_FRAMES);
    return;
  }
  if (std::uint64_t{width} * height > kDefaultMaxPixels) {
    EXPECT_EQ(opened.error, FLIC_ERR_LIMIT);
    expectCountAndStopOfFlic(path, 2 * count + 1);
    return;
  }
  ASSERT_EQ(opened.error, FLIC_OK) << flic_strerror(opened.error);
  const flic_info& info = *flic_get_info(opened.decoder.get());
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.frame_count, count);
  EXPECT_EQ(info.delay_ms, facts["delay_ms"].get<std::uint32_t>());
  EXPECT_EQ(info.duration_num, facts["frame_duration"][0].get<std::uint64_t>());
  EXPECT_EQ(info.duration_den, facts["frame_duration"][1].get<std::uint64_t>());
  EXPECT_EQ(info.aspect_x, facts["aspect"][0].get<std::uint32_t>());
  EXPECT_EQ(info.aspect_y, facts["aspect"][1].get<std::uint32_t>());
  EXPECT_EQ(info.kind, facts["compression"] == "FLI PACKBITS" ? FLIC_KIND_FLI : FLIC_KIND_FLC);

  const std::uint32_t steps = 2 * count + 1;
  const Native native = nativeFrames(path, width, height, steps);
  ASSERT_TRUE(native.run.status == 0 || native.run.status == 3) << native.run.err;

  const Walk indexed = walk(opened.decoder.get(), FLIC_INDICES, steps);
  ASSERT_EQ(indexed.pixels.size(), native.frames.size()) << native.run.err << indexed.stopText;
  for (std::size_t i = 0; i < native.frames.size(); ++i)
    ASSERT_TRUE(toRgb(indexed.pixels[i], indexed.palettes[i]) == native.frames[i])
        << "frame given " << i + 1;
  for (std::size_t i = 0; i < indexed.frames.size(); ++i)
    EXPECT_EQ(indexed.frames[i].number, i % count + 1);
  if (native.run.status == 0) {
    EXPECT_EQ(indexed.pixels.size(), steps);
    EXPECT_EQ(indexed.stop.reason, FLIC_STOP_NONE);
  } else {
    // A walk that stops answers the stop with flic's own words.
    if (indexed.pixels.size() < steps) {
      EXPECT_EQ(indexed.end, FLIC_ERR_STOPPED);
    }
    ASSERT_NE(indexed.stop.reason, FLIC_STOP_NONE);
    EXPECT_NE(native.run.err.find(indexed.stopText), std::string::npos)
        << native.run.err << " / " << indexed.stopText;
  }
  expectChangesHold(indexed, width, height);

  // The stamp, where the file has one, as flic convert --stamp writes it.
  const bool nativeStamp = !facts["stamp"].is_null();
  EXPECT_EQ(info.has_stamp != 0, nativeStamp);
  if (nativeStamp && native.run.status == 0) {
    const Native stamp = nativeFrames(path, info.stamp_width, info.stamp_height, 1, {"--stamp"});
    std::vector<std::uint8_t> pixels(std::size_t{info.stamp_width} * info.stamp_height * 3);
    std::uint32_t stampWidth = 0, stampHeight = 0;
    // The stamp the file holds when opened again: frame 1 decoded.
    ASSERT_EQ(flic_rewind(opened.decoder.get()), FLIC_OK);
    ASSERT_EQ(flic_read_stamp(opened.decoder.get(), FLIC_RGB, pixels.data(),
                              std::size_t{info.stamp_width} * 3, pixels.size(), nullptr,
                              &stampWidth, &stampHeight),
              FLIC_OK);
    EXPECT_EQ(stampWidth, info.stamp_width);
    EXPECT_EQ(stampHeight, info.stamp_height);
    ASSERT_EQ(stamp.frames.size(), 1u) << stamp.run.err;
    EXPECT_TRUE(pixels == stamp.frames[0]);
  }

  // The same frames in RGB from memory and in RGBA from callbacks.
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  OpenResult fromMemory = openMemory(bytes);
  ASSERT_EQ(fromMemory.error, FLIC_OK);
  const Walk rgb = walk(fromMemory.decoder.get(), FLIC_RGB, steps);
  EXPECT_TRUE(rgb.pixels == native.frames);
  EXPECT_EQ(rgb.stopText, indexed.stopText);

  CallbackBytes source{bytes};
  const flic_io io = source.io();
  flic_decoder* made = nullptr;
  ASSERT_EQ(flic_open_io(&io, nullptr, &made), FLIC_OK);
  DecoderPtr fromCallbacks(made);
  const Walk rgba = walk(fromCallbacks.get(), FLIC_RGBA, steps);
  ASSERT_EQ(rgba.pixels.size(), native.frames.size());
  for (std::size_t i = 0; i < native.frames.size(); ++i) {
    std::vector<std::uint8_t> dropped;
    bool opaque = true;
    for (std::size_t at = 0; at < rgba.pixels[i].size(); at += 4) {
      dropped.insert(dropped.end(), rgba.pixels[i].begin() + static_cast<std::ptrdiff_t>(at),
                     rgba.pixels[i].begin() + static_cast<std::ptrdiff_t>(at + 3));
      opaque = opaque && rgba.pixels[i][at + 3] == 255;
    }
    EXPECT_TRUE(opaque && dropped == native.frames[i]) << "RGBA frame given " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Conformance, ::testing::ValuesIn(cases()),
                         [](const auto& testInfo) { return testInfo.param.label; });

}  // namespace
