// The animation iterator when the viewer falls behind or its clock jumps,
// and at a damaged frame: one call stays bounded (it never decodes every
// frame it missed), the frame due now is shown, a clock that goes back
// plays on instead of holding the frame, times at the ends of 64 bits are
// taken without overflow, and the frames before a damaged or cut one play
// round again. Every frame of these files has its own colour (palette
// entry 0, which the frame's BLACK chunk fills the image with): its number.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PixbufSupport.h"
#include "e2e/E2eSupport.h"
#include "support/FlicBuilder.h"

namespace {

// Frame k (from 1) is one colour: red k % 256, green k / 256, blue 77.
// Frame number damaged (none when 0) has a frame type no reader knows.
std::vector<std::uint8_t> numberedFrames(std::uint16_t width, std::uint16_t height,
                                         std::uint16_t frames, std::uint32_t speedMs,
                                         std::uint32_t damaged = 0) {
  std::vector<Bytes> made;
  for (std::uint32_t k = 1; k <= frames; ++k) {
    Bytes colour;
    colour.u16(1).u8(0).u8(1).rgb(k & 0xFF, k >> 8, 77);
    const std::uint16_t type = k == damaged ? std::uint16_t{FRAME_TYPE + 1} : FRAME_TYPE;
    made.push_back(frame({chunk(COLOR_256, colour), chunk(BLACK)}, {.type = type}));
  }
  return flicFile({.frames = frames, .width = width, .height = height, .speed = speedMs}, made);
}

std::uint32_t frameShown(GdkPixbufAnimationIter* iter) {
  const guchar* pixel = gdk_pixbuf_get_pixels(gdk_pixbuf_animation_iter_get_pixbuf(iter));
  EXPECT_EQ(pixel[2], 77) << "not a numbered frame";
  return pixel[0] + 256u * pixel[1];
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal secondsOn(const GTimeVal& from, glong seconds, glong microseconds = 0) {
  GTimeVal time = from;
  time.tv_sec += seconds;
  time.tv_usec += microseconds;
  time.tv_sec += time.tv_usec / 1000000;
  time.tv_usec %= 1000000;
  return time;
}

struct Loaded {
  TempFolder folder;
  GRef<GdkPixbufAnimation> animation;
};

std::unique_ptr<Loaded> load(const std::vector<std::uint8_t>& bytes) {
  auto loaded = std::make_unique<Loaded>();
  const std::string path = loaded->folder / "numbered.flc";
  writeFile(path, bytes);
  GError* error = nullptr;
  loaded->animation.reset(gdk_pixbuf_animation_new_from_file(path.c_str(), &error));
  GErrorPtr failure(error);
  EXPECT_TRUE(loaded->animation) << (error != nullptr ? error->message : "");
  return loaded;
}

// One advance, timed: the bound is generous (a loaded machine, the
// sanitizers); decoding the frames missed would take minutes.
constexpr double kOneCallSeconds = 5;

bool timedAdvance(GdkPixbufAnimationIter* iter, const GTimeVal& time, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const bool advanced = gdk_pixbuf_animation_iter_advance(iter, &time) != FALSE;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return advanced;
}

// 10000 frames of 4000 x 4000 shown for 1 ms each: an hour late, the
// iterator is 3.6 million frames behind, and more than a round.
TEST(LoaderIterator, FarBehindOneBoundedCallShowsTheFrameDueNow) {
  const std::unique_ptr<Loaded> file = load(numberedFrames(4000, 4000, 10000, 1));
  ASSERT_TRUE(file->animation);
  const GTimeVal start{1000000, 0};
  GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(file->animation.get(), &start));
  EXPECT_EQ(frameShown(iter.get()), 1u);

  double seconds = 0;
  const GTimeVal late = secondsOn(start, 3600);
  EXPECT_TRUE(timedAdvance(iter.get(), late, seconds));
  EXPECT_LE(seconds, kOneCallSeconds);
  // The frames are still met in turn: the next one, taken as due now.
  EXPECT_EQ(frameShown(iter.get()), 2u);
  EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 1);
  EXPECT_TRUE(timedAdvance(iter.get(), secondsOn(late, 0, 1000), seconds));
  EXPECT_EQ(frameShown(iter.get()), 3u);

  // The clock set back an hour: the frame shown stays and plays on from
  // there, 1 ms later the next frame.
  const GTimeVal early = secondsOn(start, -3600);
  EXPECT_FALSE(timedAdvance(iter.get(), early, seconds));
  EXPECT_LE(seconds, kOneCallSeconds);
  EXPECT_EQ(frameShown(iter.get()), 3u);
  EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 1);
  EXPECT_TRUE(timedAdvance(iter.get(), secondsOn(early, 0, 1000), seconds));
  EXPECT_EQ(frameShown(iter.get()), 4u);
}

// Once a whole round has been decoded, missed rounds cost nothing: the
// frame due is the exact one, however far ahead, up to the largest time.
TEST(LoaderIterator, AfterARoundTheExactFrameDueIsShownAtAnyTime) {
  const std::unique_ptr<Loaded> file = load(numberedFrames(100, 100, 50, 10));
  ASSERT_TRUE(file->animation);
  const GTimeVal start{1000000, 0};
  GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(file->animation.get(), &start));
  for (glong k = 1; k <= 50; ++k) {
    const GTimeVal due = secondsOn(start, 0, k * 10000);
    ASSERT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &due));
    ASSERT_EQ(frameShown(iter.get()), static_cast<std::uint32_t>(k % 50 + 1));
  }
  // A thousand million rounds of 0.5 s (about 16 years) and 7 frames on,
  // 2 ms into frame index 50 + 7 (frame 8): 8 ms to its end.
  double seconds = 0;
  const GTimeVal later = secondsOn(start, 500000000, 500000 + 70000 + 2000);
  EXPECT_TRUE(timedAdvance(iter.get(), later, seconds));
  EXPECT_LE(seconds, kOneCallSeconds);
  EXPECT_EQ(frameShown(iter.get()), 8u);
  EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 8);

  // The largest time a GTimeVal holds: taken without overflow (the
  // sanitizers watch), a frame shown, a delay a viewer can wait.
  const GTimeVal last{G_MAXLONG, 999999};
  timedAdvance(iter.get(), last, seconds);
  EXPECT_LE(seconds, kOneCallSeconds);
  const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
  EXPECT_GE(delay, 1);
  EXPECT_LE(delay, 10);
  EXPECT_NE(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), nullptr);
  // And back from there to the smallest.
  const GTimeVal first{G_MINLONG, 0};
  EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &first));
  EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 10);
}

// Frame numbers shown from frame index k on when frames 1..good loop.
std::uint32_t loopFrame(glong index, std::uint32_t good) {
  return static_cast<std::uint32_t>(index % good) + 1;
}

// One advance several frame times ahead decodes the frames missed in turn;
// meeting a damaged one, it goes on from frame 1 (the frames before the
// damaged one are the loop) and shows the frame due. With frame 2 damaged
// the file is a still of frame 1.
TEST(LoaderIterator, CatchingUpIntoDamageGoesOnRoundTheGoodFrames) {
  struct Case {
    std::uint32_t damaged;  // the damaged frame's number, from 1
    glong framesAhead;      // how far one advance jumps, in 10 ms frames
    bool changed;           // what the advance answers
    std::uint32_t shown;    // the frame shown after it
  };
  for (const Case c : {Case{.damaged = 4, .framesAhead = 5, .changed = true, .shown = 3},
                       Case{.damaged = 6, .framesAhead = 6, .changed = true, .shown = 2},
                       // Round to frame 1 again, the picture shown at the start.
                       Case{.damaged = 6, .framesAhead = 5, .changed = false, .shown = 1},
                       Case{.damaged = 8, .framesAhead = 3, .changed = true, .shown = 4},
                       Case{.damaged = 2, .framesAhead = 5, .changed = false, .shown = 1}}) {
    SCOPED_TRACE("frame " + std::to_string(c.damaged) + " damaged, " +
                 std::to_string(c.framesAhead) + " frames ahead");
    const std::unique_ptr<Loaded> file = load(numberedFrames(64, 32, 8, 10, c.damaged));
    ASSERT_TRUE(file->animation);
    const GTimeVal start{1000000, 0};
    GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(file->animation.get(), &start));
    ASSERT_EQ(frameShown(iter.get()), 1u);
    const GTimeVal ahead = secondsOn(start, 0, c.framesAhead * 10000 + 5000);
    EXPECT_EQ(gdk_pixbuf_animation_iter_advance(iter.get(), &ahead) != FALSE, c.changed);
    EXPECT_EQ(frameShown(iter.get()), c.shown);
    const std::uint32_t good = c.damaged - 1;
    if (good == 1) {
      // A still: no delay, and later times change nothing.
      EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), -1);
      const GTimeVal later = secondsOn(start, 10);
      EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &later));
      EXPECT_EQ(frameShown(iter.get()), 1u);
      continue;
    }
    // Half-way into its frame time; then on round the good frames, each
    // at its own time.
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 5);
    for (glong k = c.framesAhead + 1; k <= c.framesAhead + 2 * 8; ++k) {
      const GTimeVal due = secondsOn(start, 0, k * 10000);
      ASSERT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &due)) << "frame index " << k;
      ASSERT_EQ(frameShown(iter.get()), loopFrame(k, good)) << "frame index " << k;
    }
  }
}

// Frame 3 damaged, cut short by the end of the file, or missing (the file
// ends before it): frames 1 and 2 play round, 1, 2, 1, 2, at the times of
// frames 1 and 2, and once the loop is known a jump of years ahead lands on
// the exact frame due.
TEST(LoaderIterator, AFileBadFromFrame3PlaysFrames1And2Round) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<std::uint8_t> whole = numberedFrames(64, 32, 8, 10);
  const std::size_t frameBytes = (whole.size() - 128) / 8;
  std::vector<std::uint8_t> cutInside = whole;
  cutInside.resize(128 + 2 * frameBytes + frameBytes / 2);
  std::vector<std::uint8_t> endsBefore = whole;
  endsBefore.resize(128 + 2 * frameBytes);
  for (const Case& c : {Case{.name = "frame 3 damaged", .bytes = numberedFrames(64, 32, 8, 10, 3)},
                        Case{.name = "the file ends inside frame 3", .bytes = cutInside},
                        Case{.name = "the file ends before frame 3", .bytes = endsBefore}}) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Loaded> file = load(c.bytes);
    ASSERT_TRUE(file->animation);
    const GTimeVal start{1000000, 0};
    GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(file->animation.get(), &start));
    for (glong k = 0; k < 9; ++k) {
      const std::string what = "frame index " + std::to_string(k);
      ASSERT_EQ(frameShown(iter.get()), loopFrame(k, 2)) << what;
      EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 10) << what;
      const GTimeVal before = secondsOn(start, 0, (k + 1) * 10000 - 1);
      EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &before)) << what;
      EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 1) << what;
      const GTimeVal due = secondsOn(start, 0, (k + 1) * 10000);
      EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &due)) << what;
    }
    // Frame 2 shown at index 9; about 16 years and 8 frames on: frame index
    // 50000000000 + 8 (frame 1), 3 ms into it.
    const GTimeVal later = secondsOn(start, 500000000, 80000 + 3000);
    EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &later));
    EXPECT_EQ(frameShown(iter.get()), 1u);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 7);
    const GTimeVal next = secondsOn(later, 0, 7000);
    EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &next));
    EXPECT_EQ(frameShown(iter.get()), 2u);
  }
}

// Frames of 2^24 pixels, the most one advance decodes, frame 3 damaged:
// far behind, the damaged frame met costs one more decode (frame 1 opened
// anew), frame 1 is shown and the clock set anew there; the frame after
// comes one frame time later.
TEST(LoaderIterator, FarBehindIntoDamageShowsFrame1AndSetsTheClockAnew) {
  const std::unique_ptr<Loaded> file = load(numberedFrames(4096, 4096, 6, 1, 3));
  ASSERT_TRUE(file->animation);
  const GTimeVal start{1000000, 0};
  GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(file->animation.get(), &start));
  const GTimeVal second = secondsOn(start, 0, 1000);
  ASSERT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &second));
  ASSERT_EQ(frameShown(iter.get()), 2u);
  const GTimeVal late = secondsOn(start, 3600);
  EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &late));
  EXPECT_EQ(frameShown(iter.get()), 1u);
  EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), 1);
  const GTimeVal after = secondsOn(late, 0, 1000);
  EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &after));
  EXPECT_EQ(frameShown(iter.get()), 2u);
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
