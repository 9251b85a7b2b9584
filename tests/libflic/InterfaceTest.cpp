// The C interface's contract beside the frames: bad calls leave the
// decoder as it was, strides keep the bytes between rows, rewinding starts
// over, the facts of the header (ring frame, aspect both ways, FLI or FLC),
// options from older callers, and a text for every code.
#include <gtest/gtest.h>

#include <cstring>

#include "LibflicSupport.h"
#include "e2e/SampleFiles.h"
#include "support/FlicBuilder.h"

namespace {

// A value beyond an enumeration's named ones, as a C caller may pass.
template <typename Enum>
Enum outOfRange(int value) {
  Enum result;
  // The copy needs equal sizes: with a narrower enumeration it would write past result, and with a
  // wider one it would leave some of its bytes unset.
  static_assert(sizeof result == sizeof value);
  std::memcpy(&result, &value, sizeof result);
  return result;
}

OpenResult openSample(const std::string& name) { return openMemory(sampleNamed(name).bytes); }

// Each refused call comes before the one good call. That call must still give frame 1 with a
// record of all 256 palette entries, which shows that no refusal used up a frame or marked one as
// given.
TEST(Interface, BadCallsAnswerCodesAndChangeNothing) {
  OpenResult opened = openSample("anim.flc");
  ASSERT_EQ(opened.error, FLIC_OK);
  flic_decoder* d = opened.decoder.get();
  const flic_info& info = *flic_get_info(d);
  // Four bytes a pixel is enough for every format, so the refusals below come from the argument
  // under test and not from a buffer that happens to be small.
  std::vector<std::uint8_t> pixels(std::size_t{info.width} * info.height * 4);
  const std::size_t rgbStride = std::size_t{info.width} * 3;
  EXPECT_EQ(
      flic_next_frame(nullptr, FLIC_RGB, pixels.data(), rgbStride, pixels.size(), nullptr, nullptr),
      FLIC_ERR_ARGUMENT);
  EXPECT_EQ(flic_next_frame(d, FLIC_RGB, nullptr, rgbStride, pixels.size(), nullptr, nullptr),
            FLIC_ERR_ARGUMENT);
  EXPECT_EQ(flic_next_frame(d, outOfRange<flic_format>(7), pixels.data(), rgbStride, pixels.size(),
                            nullptr, nullptr),
            FLIC_ERR_ARGUMENT);
  // A stride one byte shorter than a row would make rows overlap. It is a bad argument rather than
  // a short buffer, since the buffer itself is large enough.
  EXPECT_EQ(
      flic_next_frame(d, FLIC_RGB, pixels.data(), rgbStride - 1, pixels.size(), nullptr, nullptr),
      FLIC_ERR_ARGUMENT);
  // One byte short of the last row.
  EXPECT_EQ(flic_next_frame(d, FLIC_RGB, pixels.data(), rgbStride, rgbStride * info.height - 1,
                            nullptr, nullptr),
            FLIC_ERR_BUFFER);
  // This stride passes the check against the row width, but the size it calls for overflows. With
  // three rows, 2 * (SIZE_MAX / 2) is SIZE_MAX - 1, and adding the last row wraps past zero to a
  // small number that would seem to fit.
  EXPECT_EQ(
      flic_next_frame(d, FLIC_RGB, pixels.data(), SIZE_MAX / 2, pixels.size(), nullptr, nullptr),
      FLIC_ERR_BUFFER);
  flic_frame frame{};
  ASSERT_EQ(
      flic_next_frame(d, FLIC_INDICES, pixels.data(), info.width, pixels.size(), nullptr, &frame),
      FLIC_OK);
  EXPECT_EQ(frame.number, 1u);
  EXPECT_EQ(frame.palette_count, 256u);

  // A pointer that is not null and must never be followed: only a call that writes to it can make
  // the check for nullptr below pass.
  flic_decoder* none = reinterpret_cast<flic_decoder*>(1);
  EXPECT_EQ(flic_open_memory(nullptr, 4, nullptr, &none), FLIC_ERR_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(flic_open_path(nullptr, nullptr, &none), FLIC_ERR_ARGUMENT);
  EXPECT_EQ(flic_open_io(nullptr, nullptr, &none), FLIC_ERR_ARGUMENT);
  EXPECT_EQ(flic_open_path("/nonexistent/file.flc", nullptr, &none), FLIC_ERR_IO);
  // A directory exists and may even open for reading, with the failure coming at the first read.
  // The code must be the same as for a missing file.
  EXPECT_EQ(flic_open_path("/", nullptr, &none), FLIC_ERR_IO);
  EXPECT_EQ(flic_open_memory("x", 1, nullptr, nullptr), FLIC_ERR_ARGUMENT);
  // There is nothing to compare here: the call passes by returning.
  flic_close(nullptr);
  EXPECT_EQ(flic_get_info(nullptr), nullptr);
  EXPECT_STREQ(flic_stop_text(nullptr), "");
}

TEST(Interface, AStrideKeepsTheBytesBetweenRows) {
  OpenResult opened = openSample("anim.flc");
  ASSERT_EQ(opened.error, FLIC_OK);
  const flic_info& info = *flic_get_info(opened.decoder.get());
  const std::size_t stride = std::size_t{info.width} * 3 + 5;
  // The last row ends the buffer: no padding is needed behind it.
  std::vector<std::uint8_t> padded(stride * (info.height - 1) + std::size_t{info.width} * 3, 0xEE);
  ASSERT_EQ(flic_next_frame(opened.decoder.get(), FLIC_RGB, padded.data(), stride, padded.size(),
                            nullptr, nullptr),
            FLIC_OK);
  // Frames are counted from 1 in rgb(), so this is the first picture, in packed rows without the
  // five bytes of padding.
  const std::vector<std::uint8_t> expected = sampleNamed("anim.flc").rgb(1);
  for (std::uint32_t y = 0; y < info.height; ++y) {
    const std::uint8_t* row = padded.data() + y * stride;
    EXPECT_EQ(std::memcmp(row, expected.data() + std::size_t{y} * info.width * 3, info.width * 3),
              0);
    // The last row is left out because the buffer ends with its pixels, and row[k] would be read
    // beyond the end.
    if (y + 1 < info.height) {
      for (std::size_t k = info.width * 3; k < stride; ++k) EXPECT_EQ(row[k], 0xEE);
    }
  }
}

TEST(Interface, RewindStartsOverAndClearsAStop) {
  OpenResult opened = openSample("damaged.flc");  // frame 3 is damaged
  ASSERT_EQ(opened.error, FLIC_OK);
  flic_decoder* d = opened.decoder.get();
  // Five frames are asked for and two come back: the third call meets the damage, and its answer
  // is kept in end.
  Walk first = walk(d, FLIC_INDICES, 5);
  ASSERT_EQ(first.pixels.size(), 2u);
  EXPECT_EQ(first.end, FLIC_ERR_STOPPED);
  EXPECT_EQ(first.stop.reason, FLIC_STOP_FRAME_DAMAGED);
  EXPECT_EQ(first.stop.frame, 3u);
  EXPECT_EQ(first.stopText, "frame 3 is damaged");
  // Stopped stays stopped.
  EXPECT_EQ(walk(d, FLIC_INDICES, 1).end, FLIC_ERR_STOPPED);

  // The rewind has to clear the stop as well as the position, or the second walk would end at once
  // with no frames.
  ASSERT_EQ(flic_rewind(d), FLIC_OK);
  EXPECT_EQ(flic_get_stop(d).reason, FLIC_STOP_NONE);
  const Walk again = walk(d, FLIC_INDICES, 5);
  ASSERT_EQ(again.pixels.size(), 2u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing every byte of the frames, as
  // EXPECT_EQ would.
  EXPECT_TRUE(again.pixels == first.pixels);
  EXPECT_EQ(again.frames[0].palette_count, 256u);  // whole again after rewinding
}

TEST(Interface, FramesLoopAndTheHeaderFactsAreGiven) {
  const struct {
    const char* sample;
    std::uint32_t ring;
  } cases[] = {{"looped.flc", 1}, {"unlooped.flc", 0}, {"still-ring.flc", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const Sample& sample = sampleNamed(c.sample);
    OpenResult opened = openMemory(sample.bytes);
    ASSERT_EQ(opened.error, FLIC_OK);
    const flic_info& info = *flic_get_info(opened.decoder.get());
    EXPECT_EQ(info.has_ring_frame, c.ring);
    EXPECT_EQ(info.kind, FLIC_KIND_FLC);
    // Three rounds cross the end of the file twice. With 4 frames, i = 4 must match frame 4 % 4 +
    // 1 = 1, so a ring frame handed out as a picture of its own would shift all that follow and
    // fail the comparison.
    const Walk walked = walk(opened.decoder.get(), FLIC_RGB, 3 * sample.frameCount());
    ASSERT_EQ(walked.pixels.size(), 3 * sample.frameCount());
    for (std::uint32_t i = 0; i < walked.pixels.size(); ++i)
      EXPECT_TRUE(walked.pixels[i] == sample.rgb(i % sample.frameCount() + 1)) << i;
  }
  const Sample& fli = sampleNamed("anim.fli");
  OpenResult opened = openMemory(fli.bytes);
  ASSERT_EQ(opened.error, FLIC_OK);
  const flic_info& info = *flic_get_info(opened.decoder.get());
  EXPECT_EQ(info.kind, FLIC_KIND_FLI);
  // FLI speeds count seventieths of a second. Multiplying crosswise compares the fractions in
  // whole numbers, whether or not the duration is reduced: speed 5 may come as 1/14, since 1 * 70
  // = 5 * 14.
  EXPECT_EQ(info.duration_num * 70, std::uint64_t{fli.fliSpeed} * info.duration_den);
}

TEST(Interface, PixelAspectIsTheReciprocalOfTheHeaderWords) {
  // The words x:y turn into y/x in lowest terms, so 12:10 gives 10/12 and then 5/6. A zero in
  // either word gives 1/1, which also keeps zero out of the denominator.
  const struct {
    std::uint16_t x, y;
    std::uint32_t num, den;
  } cases[] = {{6, 5, 5, 6},
               {12, 10, 5, 6},
               {1, 1, 1, 1},
               {0, 0, 1, 1},
               {0, 3, 1, 1},
               // Beyond 4:1 either way a damaged header, taken as square as
               // every host takes it; 4:1 itself stands.
               {123, 5, 1, 1},
               {1, 5, 1, 1},
               {4, 1, 1, 4}};
  for (const auto& c : cases) {
    HeaderFields header;
    header.aspectX = c.x;
    header.aspectY = c.y;
    const std::vector<std::uint8_t> file = flicFile(header, {frame({})});
    OpenResult opened = openMemory(file);
    ASSERT_EQ(opened.error, FLIC_OK);
    const flic_info& info = *flic_get_info(opened.decoder.get());
    // The header's own words are reported unchanged even where the derived ratio falls back to
    // square: 123:5 still reads 123 and 5 beside 1/1.
    EXPECT_EQ(info.aspect_x, c.x);
    EXPECT_EQ(info.aspect_y, c.y);
    EXPECT_EQ(info.pixel_aspect_num, c.num) << c.x << ":" << c.y;
    EXPECT_EQ(info.pixel_aspect_den, c.den) << c.x << ":" << c.y;
  }
}

TEST(Interface, OptionsOfAnOlderCallerKeepTheNewerDefaults) {
  // A caller that knew only the allocator: the limits stay the defaults,
  // so a header of 65535 x 65535 is refused before any allocation.
  HeaderFields header;
  header.width = header.height = 65535;
  const std::vector<std::uint8_t> huge = flicFile(header, {frame({})});
  flic_options older;
  flic_options_init(&older);
  // These zeros stand where an older caller has no fields at all. The size set below ends just
  // before max_pixels, so the limit that refuses the file has to come from the defaults and not
  // from here.
  older.max_pixels = 0;
  older.max_bytes = 0;
  older.size = offsetof(flic_options, max_pixels);
  EXPECT_EQ(openMemory(huge, &older).error, FLIC_ERR_LIMIT);
}

TEST(Interface, EveryCodeHasItsOwnText) {
  std::vector<std::string> texts;
  // The loop relies on the codes being consecutive with FLIC_ERR_INTERNAL as the last; a code
  // added after it would not be tested.
  for (int code = FLIC_OK; code <= FLIC_ERR_INTERNAL; ++code) {
    const std::string text = flic_strerror(static_cast<flic_error>(code));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
    texts.push_back(text);
  }
  EXPECT_STREQ(flic_strerror(outOfRange<flic_error>(99)), "unknown error");
  EXPECT_EQ(flic_version(), 10000u);
}

}  // namespace

namespace {

// Calls alternate between no record and a record. A record that follows a call without one must
// name the whole picture and all 256 palette entries, because the caller was not told what changed
// in between.
TEST(Interface, FramesWithoutARecordAreTheSameAndTheNextRecordIsWhole) {
  const Sample& sample = sampleNamed("anim.flc");
  OpenResult opened = openMemory(sample.bytes);
  ASSERT_EQ(opened.error, FLIC_OK);
  const flic_info& info = *flic_get_info(opened.decoder.get());
  const std::size_t stride = std::size_t{info.width} + 3;
  std::vector<std::uint8_t> indices(stride * info.height);
  Palette palette{};
  for (std::uint32_t i = 0; i < 2 * sample.frameCount(); ++i) {
    // Cleared for each call, so values left from an earlier record cannot satisfy the checks.
    flic_frame frame{};
    const bool recorded = i % 2 == 1;
    ASSERT_EQ(flic_next_frame(opened.decoder.get(), FLIC_INDICES, indices.data(), stride,
                              indices.size(), palette.data(), recorded ? &frame : nullptr),
              FLIC_OK);
    // This list counts from 0, unlike rgb(), so the remainder is used without adding 1.
    const ExpectedFrame& expected = sample.frames[i % sample.frameCount()];
    for (std::uint32_t y = 0; y < info.height; ++y)
      EXPECT_EQ(std::memcmp(indices.data() + y * stride,
                            expected.indices.data() + std::size_t{y} * info.width, info.width),
                0);
    EXPECT_TRUE(palette == expected.palette);
    if (recorded) {
      EXPECT_EQ(describe(frame.changed), describe({0, 0, info.width, info.height}));
      EXPECT_EQ(frame.palette_count, 256u);
    }
  }
}

}  // namespace

namespace {

TEST(Interface, RecordsHoldWhenTheFormatChangesFromFrameToFrame) {
  const Sample& sample = sampleNamed("anim.flc");
  OpenResult opened = openMemory(sample.bytes);
  ASSERT_EQ(opened.error, FLIC_OK);
  const std::uint32_t width = sample.width, height = sample.height;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  // Neighbouring entries differ, and so do the last and the first, so each call uses another
  // format than the one before it. The expected record below takes no account of the format.
  const flic_format formats[] = {FLIC_INDICES, FLIC_RGB, FLIC_INDICES, FLIC_RGBA, FLIC_RGB};
  for (std::uint32_t i = 0; i < 3 * sample.frameCount(); ++i) {
    const flic_format format = formats[i % 5];
    const std::size_t pixelBytes = format == FLIC_INDICES ? 1 : format == FLIC_RGB ? 3 : 4;
    flic_frame frame{};
    // No palette is asked for, yet the record must still give the range of palette entries that
    // changed.
    ASSERT_EQ(flic_next_frame(opened.decoder.get(), format, pixels.data(), width * pixelBytes,
                              pixels.size(), nullptr, &frame),
              FLIC_OK);
    // The first frame has no predecessor to compare with, and i - 1 would wrap around in unsigned
    // arithmetic.
    if (i == 0) continue;
    // At the loop's turn the predecessor is the last frame: with 4 frames, i = 4 compares index 3
    // with index 0.
    const ExpectedFrame& before = sample.frames[(i - 1) % sample.frameCount()];
    const ExpectedFrame& after = sample.frames[i % sample.frameCount()];
    const ExpectedChanges expected =
        changesOf(before.indices, before.palette, after.indices, after.palette, width, height);
    EXPECT_EQ(describe(frame.changed), describe(expected.changed)) << "frame given " << i + 1;
    EXPECT_EQ(describe(frame.recoloured), describe(expected.recoloured));
    EXPECT_EQ(frame.palette_first, expected.paletteFirst);
    EXPECT_EQ(frame.palette_count, expected.paletteCount);
  }
}

}  // namespace
