#include "pixbuf/FlicAnimation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "hostlib/FrameDuration.h"
#include "pixbuf/LoaderErrors.h"
#include "pixbuf/Unref.h"

namespace {

constexpr std::uint64_t kMicroseconds = 1000000;
// The most one advance decodes: a viewer that fell behind must not freeze
// while the frames it missed are decoded. 2^24 pixels are 16 frames of
// 1000 x 1000, 262 of 320 x 200.
constexpr std::uint64_t kPixelsPerAdvance = std::uint64_t{1} << 24;

// GType hands each instance its private part as raw, zeroed memory: the
// C++ states below are constructed there in the instance's init and
// destroyed in its finalize. GLib aligns that part as its largest basic
// types.
template <typename State>
State* constructIn(void* storage) {
  static_assert(alignof(State) <= 2 * sizeof(gsize), "GLib aligns private data to 2 words");
  return ::new (storage) State;
}

}  // namespace

struct _FlicPixbufAnimation {
  GdkPixbufAnimation parent_instance;
};

struct _FlicPixbufAnimationIter {
  GdkPixbufAnimationIter parent_instance;
};

// The file, its attributes and frame 1, shared by every iterator.
struct FlicPixbufAnimationPrivate {
  FileBytes bytes;
  AnimationInfo info;
  std::unique_ptr<GdkPixbuf, Unref> frame1;
};

// The frame walk of one iterator, in the order gdk-pixbuf calls it:
//
//   get_iter(start)   opens a reader of its own on the animation's bytes
//                     (frame 1 decoded there; frame 1 shown from the
//                     animation's copy): held = 1, the anchor at start,
//                     the loop unknown. A file of one frame opens none.
//   get_delay_time    the time to the next frame's start, in whole ms (at
//                     least 1); -1 for a still, or once stopped.
//   advance(now)      nothing while the frame due is the one shown. A time
//                     before the latest seen sets the clock anew (the frame
//                     shown taken as starting now), decoding nothing.
//                     Otherwise the frames up to the one due are decoded in
//                     turn, each a step of the reader (from the last frame,
//                     through the ring frame back to frame 1):
//     - a step that fails after frame h (a damaged frame, the file cut
//       inside frame h + 1, or ending before it) makes frames 1..h the
//       loop. h = 1: the file is a still of frame 1, stopped there. Else
//       frame 1 is shown (the animation's copy) and the reader opened
//       anew on the bytes, which is the only way back to frame 1;
//     - at frame h of that loop the reader is opened anew instead of
//       stepped: frames 1..h play round again, each for one frame time;
//     - a step back to frame 1 after every frame stepped cleanly makes the
//       file's frames the loop;
//     - once the loop is known, whole rounds missed are not decoded;
//     - the frames decoded (re-openings included) stop at 2^24 pixels,
//       after at least one frame shown (which may take two: the damaged
//       frame met, then frame 1 re-opened); if frames are still due then,
//       the clock is set anew at the frame shown;
//     - a reader that cannot be opened anew stops the animation on frame 1;
//       a frame without memory for its pixbuf, or a failure thrown, stops
//       it on the frame shown.
//   finalize          drops the reader, the frame shown, the animation.
//
// Times are microseconds in 64 bits that saturate at their ends; the anchor
// moves forward by whole periods of den frames, so that they stay small
// however long the animation plays.
struct FlicPixbufAnimationIterPrivate {
  std::unique_ptr<GdkPixbufAnimation, Unref> animation;  // its bytes, its frame 1
  std::unique_ptr<FlicFrames> frames;  // null: a still, or no reader could be opened
  std::unique_ptr<GdkPixbuf, Unref> shown;
  // The anchor: frame index shownIndex (counted from 0) showed from
  // frameStartUs(shownIndex) after startUs.
  std::int64_t startUs = 0;
  std::int64_t lastUs = 0;  // the latest time seen, never before startUs
  std::uint64_t shownIndex = 0;
  std::uint64_t held = 1;        // the frame the reader holds (from 1), the one shown
  std::uint64_t cleanSteps = 0;  // steps since the first opening, up to a round
  std::uint64_t loopFrames = 0;  // the frames of one round, once known (0 before)
  bool reopens = false;          // the round ends by opening the reader anew
  bool stopped = false;          // a still, or the animation ended on the frame shown
};

G_DEFINE_FINAL_TYPE_WITH_PRIVATE(FlicPixbufAnimation, flic_pixbuf_animation,
                                 GDK_TYPE_PIXBUF_ANIMATION)
G_DEFINE_FINAL_TYPE_WITH_PRIVATE(FlicPixbufAnimationIter, flic_pixbuf_animation_iter,
                                 GDK_TYPE_PIXBUF_ANIMATION_ITER)

namespace {

using AnimationState = FlicPixbufAnimationPrivate;
using IterState = FlicPixbufAnimationIterPrivate;

AnimationState& stateOf(GdkPixbufAnimation* animation) {
  return *static_cast<AnimationState*>(
      flic_pixbuf_animation_get_instance_private(FLIC_PIXBUF_ANIMATION(animation)));
}

IterState& stateOf(GdkPixbufAnimationIter* iter) {
  return *static_cast<IterState*>(
      flic_pixbuf_animation_iter_get_instance_private(FLIC_PIXBUF_ANIMATION_ITER(iter)));
}

// A viewer's time in microseconds, saturating at the ends of 64 bits.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
std::int64_t microsecondsOf(const GTimeVal* time) {
  if (time == nullptr) return g_get_real_time();
  const auto seconds = static_cast<std::int64_t>(time->tv_sec);
  const auto extra = static_cast<std::int64_t>(time->tv_usec);
  std::int64_t scaled = 0;
  std::int64_t sum = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1000000}, &scaled) ||
      __builtin_add_overflow(scaled, extra, &sum))
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  return sum;
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Microseconds from earlier to later (later >= earlier): exact in 64
// unsigned bits, whatever their signs.
std::uint64_t microsecondsBetween(std::int64_t earlier, std::int64_t later) {
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

// The start of frame index (counted from 0) in microseconds after the
// animation's start, rounded up; saturates instead of wrapping. Frame
// index k starts k * num / den seconds after the anchor.
std::uint64_t frameStartUs(std::uint64_t index, const FrameDuration& duration) {
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t perFrame = duration.num * kMicroseconds;  // num < 2^33
  if (index != 0 && perFrame > limit / index) return limit;
  return (index * perFrame + duration.den - 1) / duration.den;
}

// How many whole frames have shown after elapsedUs microseconds.
std::uint64_t framesElapsed(std::uint64_t elapsedUs, const FrameDuration& duration) {
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t perFrame = duration.num * kMicroseconds;
  if (elapsedUs > limit / duration.den) return elapsedUs / perFrame * duration.den;
  return elapsedUs * duration.den / perFrame;
}

// --- animation ---------------------------------------------------------------

gboolean animationIsStatic(GdkPixbufAnimation* animation) {
  return stateOf(animation).info.frames <= 1 ? TRUE : FALSE;
}

GdkPixbuf* animationStaticImage(GdkPixbufAnimation* animation) {
  return stateOf(animation).frame1.get();
}

void animationSize(GdkPixbufAnimation* animation, int* width, int* height) {
  const AnimationState& state = stateOf(animation);
  if (width != nullptr) *width = static_cast<int>(state.info.width);
  if (height != nullptr) *height = static_cast<int>(state.info.height);
}

// A reader of the iterator's own on the animation's bytes, frame 1
// decoded; null when it cannot be opened.
std::unique_ptr<FlicFrames> openFrames(GdkPixbufAnimation* animation) {
  return guarded(nullptr, std::unique_ptr<FlicFrames>(),
                 [&] { return FlicFrames::open(stateOf(animation).bytes, nullptr); });
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GdkPixbufAnimationIter* animationIter(GdkPixbufAnimation* animation, const GTimeVal* start) {
  GdkPixbufAnimationIter* iter =
      GDK_PIXBUF_ANIMATION_ITER(g_object_new(FLIC_TYPE_PIXBUF_ANIMATION_ITER, nullptr));
  IterState& state = stateOf(iter);
  const AnimationState& source = stateOf(animation);
  state.animation.reset(GDK_PIXBUF_ANIMATION(g_object_ref(animation)));
  state.shown.reset(GDK_PIXBUF(g_object_ref(source.frame1.get())));
  state.startUs = state.lastUs = microsecondsOf(start);
  state.stopped = true;
  if (source.info.frames > 1) {
    state.frames = openFrames(animation);
    state.stopped = !state.frames;
  }
  return iter;
}
G_GNUC_END_IGNORE_DEPRECATIONS

void animationFinalize(GObject* object) {
  stateOf(GDK_PIXBUF_ANIMATION(object)).~AnimationState();
  G_OBJECT_CLASS(flic_pixbuf_animation_parent_class)->finalize(object);
}

// --- iterator ----------------------------------------------------------------

const AnimationInfo& infoOf(const IterState& state) { return stateOf(state.animation.get()).info; }

int iterDelay(GdkPixbufAnimationIter* iter) {
  const IterState& state = stateOf(iter);
  if (state.stopped) return -1;
  const FrameDuration duration = shownDuration(infoOf(state).duration);
  const std::uint64_t next = frameStartUs(state.shownIndex + 1, duration);
  const std::uint64_t now = microsecondsBetween(state.startUs, state.lastUs);
  const std::uint64_t waitUs = next > now ? next - now : 0;
  const std::uint64_t waitMs = (waitUs + 999) / 1000;
  return static_cast<int>(std::clamp<std::uint64_t>(waitMs, 1, G_MAXINT));
}

GdkPixbuf* iterPixbuf(GdkPixbufAnimationIter* iter) { return stateOf(iter).shown.get(); }

gboolean iterLoading(GdkPixbufAnimationIter*) { return FALSE; }

// Where the picture of the frame held comes from after a move.
enum class Moved {
  none,     // the reader did not move
  stepped,  // a step: the reader's picture
  toFrame1  // back to frame 1 (a reader opened anew, or a still found): the animation's copy
};

// Opens the reader anew, at frame 1; stops the animation (on frame 1) when
// it cannot be.
Moved reopen(IterState& state, std::uint64_t& decoded) {
  ++decoded;
  state.frames.reset();
  state.frames = openFrames(state.animation.get());
  state.held = 1;
  state.stopped = !state.frames;
  return Moved::toFrame1;
}

// Moves the reader one frame on, as the loop has it.
Moved moveOne(IterState& state, std::uint64_t& decoded) {
  if (state.reopens && state.held >= state.loopFrames) return reopen(state, decoded);
  const std::uint64_t frames = infoOf(state).frames;
  ++decoded;
  if (state.frames->step()) {
    state.held = state.held >= frames ? 1 : state.held + 1;
    if (state.loopFrames == 0 && ++state.cleanSteps >= frames) state.loopFrames = frames;
    return Moved::stepped;
  }
  // Nothing stands after frame held: frames 1..held are the loop.
  state.loopFrames = state.held;
  state.reopens = true;
  if (state.held > 1) return reopen(state, decoded);
  state.frames.reset();
  state.stopped = true;  // a still of frame 1
  return Moved::toFrame1;
}

// Moves the reader count frames on, decoding at most `most` frames after
// the first move; answers the last move, and whether frames were left
// (then the clock is set anew).
struct Walked {
  Moved last = Moved::none;
  bool left = false;
};
Walked moveOn(IterState& state, std::uint64_t count, std::uint64_t most) {
  Walked walked;
  std::uint64_t decoded = 0;
  while (!state.stopped) {
    if (state.loopFrames != 0) count %= state.loopFrames;  // whole rounds change nothing
    if (count == 0) break;
    if (walked.last != Moved::none && decoded >= most) {
      walked.left = true;
      break;
    }
    walked.last = moveOne(state, decoded);
    --count;
  }
  return walked;
}

// Takes the frame shown now as starting at nowUs.
void reanchor(IterState& state, std::int64_t nowUs) {
  state.startUs = state.lastUs = nowUs;
  state.shownIndex = 0;
}

// Moves the anchor forward by whole periods of den frames (which start on
// whole microseconds: den frames last num seconds).
void rebase(IterState& state, const FrameDuration& duration) {
  const std::uint64_t periods = state.shownIndex / duration.den;
  // At most the time elapsed since startUs, which is at most lastUs.
  state.startUs = static_cast<std::int64_t>(static_cast<std::uint64_t>(state.startUs) +
                                            periods * duration.num * kMicroseconds);
  state.shownIndex -= periods * duration.den;
}

// How many frames one advance may decode: at least one.
std::uint64_t framesPerAdvance(const AnimationInfo& info) {
  const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
  return pixels == 0 ? kPixelsPerAdvance : std::max<std::uint64_t>(1, kPixelsPerAdvance / pixels);
}

// Shows the frame held after a walk; false when that is the frame shown
// already, or no pixbuf could be made of it (then stopped).
bool showHeld(IterState& state, Moved last) {
  GdkPixbuf* next = nullptr;
  switch (last) {
    case Moved::none:
      return false;
    case Moved::toFrame1:
      next = stateOf(state.animation.get()).frame1.get();
      if (next == state.shown.get()) return false;
      g_object_ref(next);
      break;
    case Moved::stepped:
      next = state.frames->framePixbuf(nullptr);
      if (next == nullptr) {
        state.stopped = true;
        return false;
      }
      break;
  }
  state.shown.reset(next);
  return true;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gboolean iterAdvance(GdkPixbufAnimationIter* iter, const GTimeVal* now) {
  IterState& state = stateOf(iter);
  if (state.stopped) return FALSE;
  const std::int64_t nowUs = microsecondsOf(now);
  if (nowUs < state.lastUs) {
    // The clock went back: play on from the frame shown, as if it had
    // just begun, rather than hold it until the clock is back.
    reanchor(state, nowUs);
    return FALSE;
  }
  state.lastUs = nowUs;
  const FrameDuration duration = shownDuration(infoOf(state).duration);
  const std::uint64_t due = framesElapsed(microsecondsBetween(state.startUs, nowUs), duration);
  if (due <= state.shownIndex) return FALSE;
  const std::uint64_t behind = due - state.shownIndex;
  state.shownIndex = due;
  rebase(state, duration);
  return guarded(nullptr, gboolean{FALSE}, [&] {
    try {
      const Walked walked = moveOn(state, behind, framesPerAdvance(infoOf(state)));
      // Further behind than one advance may decode: the frames were still
      // decoded in turn (none skipped), the clock is set anew at the last.
      if (walked.left) reanchor(state, nowUs);
      return showHeld(state, walked.last) ? TRUE : FALSE;
    } catch (...) {
      state.stopped = true;
      throw;
    }
  });
}
G_GNUC_END_IGNORE_DEPRECATIONS

void iterFinalize(GObject* object) {
  stateOf(GDK_PIXBUF_ANIMATION_ITER(object)).~IterState();
  G_OBJECT_CLASS(flic_pixbuf_animation_iter_parent_class)->finalize(object);
}

}  // namespace

static void flic_pixbuf_animation_class_init(FlicPixbufAnimationClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = animationFinalize;
  GdkPixbufAnimationClass* animation = GDK_PIXBUF_ANIMATION_CLASS(klass);
  animation->is_static_image = animationIsStatic;
  animation->get_static_image = animationStaticImage;
  animation->get_size = animationSize;
  animation->get_iter = animationIter;
}

static void flic_pixbuf_animation_init(FlicPixbufAnimation* self) {
  constructIn<AnimationState>(flic_pixbuf_animation_get_instance_private(self));
}

static void flic_pixbuf_animation_iter_class_init(FlicPixbufAnimationIterClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = iterFinalize;
  GdkPixbufAnimationIterClass* iter = GDK_PIXBUF_ANIMATION_ITER_CLASS(klass);
  iter->get_delay_time = iterDelay;
  iter->get_pixbuf = iterPixbuf;
  iter->on_currently_loading_frame = iterLoading;
  iter->advance = iterAdvance;
}

static void flic_pixbuf_animation_iter_init(FlicPixbufAnimationIter* self) {
  constructIn<IterState>(flic_pixbuf_animation_iter_get_instance_private(self));
}

GdkPixbufAnimation* newFlicAnimation(const FileBytes& bytes, const FlicFrames& frames,
                                     GdkPixbuf* frame1) {
  GdkPixbufAnimation* animation =
      GDK_PIXBUF_ANIMATION(g_object_new(FLIC_TYPE_PIXBUF_ANIMATION, nullptr));
  AnimationState& state = stateOf(animation);
  state.bytes = bytes;
  state.info = frames.info();
  state.frame1.reset(GDK_PIXBUF(g_object_ref(frame1)));
  return animation;
}
