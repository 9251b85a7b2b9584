#include "pixbuf/FlicAnimation.h"

#include <glib-object.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "pixbuf/LoaderErrors.h"
#include "pixbuf/Unref.h"

namespace {

constexpr std::uint64_t kMicroseconds = 1000000;
// The most one advance decodes: a viewer that fell behind must not freeze
// while the frames it missed are decoded. At least one frame is decoded;
// 2^24 pixels are 16 frames of 1000 x 1000, 262 of 320 x 200.
constexpr std::uint64_t kPixelsPerAdvance = std::uint64_t{1} << 24;

struct AnimationState {
  FileBytes bytes;
  AnimationInfo info;
  std::unique_ptr<GdkPixbuf, Unref> frame1;
};

struct IterState {
  std::unique_ptr<GdkPixbufAnimation, Unref> animation;  // the iterator reads its bytes
  std::unique_ptr<FlicFrames> frames;                    // null when the reader could not be opened
  std::unique_ptr<GdkPixbuf, Unref> shown;
  // The anchor: frame index shownIndex (counted from 0) showed from
  // frameStartUs(shownIndex) after startUs. The anchor moves forward by
  // whole periods as the animation plays, and is set anew (the frame shown
  // taken as starting now) when the iterator fell too far behind or the
  // clock went back.
  std::int64_t startUs = 0;
  std::int64_t lastUs = 0;  // the latest time seen, never before startUs
  std::uint64_t shownIndex = 0;
  bool stopped = false;  // a damaged frame ended the animation
  // Frames this reader decoded so far, up to a whole round: once every
  // frame (and the step back to frame 1) decoded, the file holds no
  // damaged frame to be met.
  std::uint64_t decodedInRound = 0;
  bool roundDecoded = false;
};

// GObject's instances are C structures, so each holds its C++ state on the
// heap. As g_object_new itself does, running out of memory here is fatal.
template <typename State>
State* newState(const char* what) {
  auto* state = new (std::nothrow) State;
  if (state == nullptr) g_error("out of memory for %s", what);
  return state;
}

// The time one frame shows, num / den seconds exactly: frame index k
// (counted from 0) starts k * num / den seconds after the iterator's start.
// A delay of 0 ("as fast as possible") shows each frame for one 1/70 s tick.
FrameDuration shownDuration(const AnimationInfo& info) {
  if (info.duration.num == 0) return {1, 70};
  return info.duration;
}

}  // namespace

G_BEGIN_DECLS

typedef struct {
  GdkPixbufAnimation parent;
  AnimationState* state;
} FlicPixbufAnimation;

typedef struct {
  GdkPixbufAnimationClass parent;
} FlicPixbufAnimationClass;

typedef struct {
  GdkPixbufAnimationIter parent;
  IterState* state;
} FlicPixbufAnimationIter;

typedef struct {
  GdkPixbufAnimationIterClass parent;
} FlicPixbufAnimationIterClass;

G_END_DECLS

G_DEFINE_TYPE(FlicPixbufAnimation, flic_pixbuf_animation, GDK_TYPE_PIXBUF_ANIMATION)
G_DEFINE_TYPE(FlicPixbufAnimationIter, flic_pixbuf_animation_iter, GDK_TYPE_PIXBUF_ANIMATION_ITER)

namespace {

AnimationState& stateOf(GdkPixbufAnimation* animation) {
  return *reinterpret_cast<FlicPixbufAnimation*>(
              G_TYPE_CHECK_INSTANCE_CAST(animation, flic_pixbuf_animation_get_type(),
                                         FlicPixbufAnimation))
              ->state;
}

IterState& stateOf(GdkPixbufAnimationIter* iter) {
  return *reinterpret_cast<FlicPixbufAnimationIter*>(
              G_TYPE_CHECK_INSTANCE_CAST(iter, flic_pixbuf_animation_iter_get_type(),
                                         FlicPixbufAnimationIter))
              ->state;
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
// animation's start, rounded up; saturates instead of wrapping.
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

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GdkPixbufAnimationIter* animationIter(GdkPixbufAnimation* animation, const GTimeVal* start) {
  auto* iter = static_cast<FlicPixbufAnimationIter*>(
      g_object_new(flic_pixbuf_animation_iter_get_type(), nullptr));
  IterState& state = *iter->state;
  const AnimationState& source = stateOf(animation);
  state.animation.reset(GDK_PIXBUF_ANIMATION(g_object_ref(animation)));
  state.shown.reset(GDK_PIXBUF(g_object_ref(source.frame1.get())));
  state.startUs = state.lastUs = microsecondsOf(start);
  if (source.info.frames > 1) {
    // Frame 1 is shown from the animation's copy; this reader only steps.
    state.frames = guarded(nullptr, std::unique_ptr<FlicFrames>(),
                           [&] { return FlicFrames::open(source.bytes, nullptr); });
    state.stopped = !state.frames;
  }
  return GDK_PIXBUF_ANIMATION_ITER(iter);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void animationFinalize(GObject* object) {
  delete std::exchange(reinterpret_cast<FlicPixbufAnimation*>(object)->state, nullptr);
  G_OBJECT_CLASS(flic_pixbuf_animation_parent_class)->finalize(object);
}

// --- iterator ----------------------------------------------------------------

bool iterRuns(const IterState& state) { return state.frames && !state.stopped; }

int iterDelay(GdkPixbufAnimationIter* iter) {
  const IterState& state = stateOf(iter);
  if (!iterRuns(state)) return -1;  // a still, or stopped at its last good frame
  const FrameDuration duration = shownDuration(state.frames->info());
  const std::uint64_t next = frameStartUs(state.shownIndex + 1, duration);
  const std::uint64_t now = microsecondsBetween(state.startUs, state.lastUs);
  const std::uint64_t waitUs = next > now ? next - now : 0;
  const std::uint64_t waitMs = (waitUs + 999) / 1000;
  return static_cast<int>(std::clamp<std::uint64_t>(waitMs, 1, G_MAXINT));
}

GdkPixbuf* iterPixbuf(GdkPixbufAnimationIter* iter) { return stateOf(iter).shown.get(); }

gboolean iterLoading(GdkPixbufAnimationIter*) { return FALSE; }

// Steps the reader on by count frames; false when none could be shown.
bool stepFrames(IterState& state, std::uint64_t count) {
  std::uint64_t stepped = 0;
  while (stepped < count && state.frames->step()) ++stepped;
  if (stepped < count) state.stopped = true;
  if (!state.roundDecoded) {
    state.decodedInRound += stepped;
    state.roundDecoded = !state.stopped && state.decodedInRound >= state.frames->info().frames;
  }
  if (stepped == 0) return false;
  // Null also when the last step met the end of the file: the frame shown
  // stays, since the whole frames before the cut are gone from the reader.
  GdkPixbuf* next = state.frames->framePixbuf(nullptr);
  if (next == nullptr) {
    state.stopped = true;
    return false;
  }
  state.shown.reset(next);
  return true;
}

// Takes the frame shown now as starting at nowUs.
void reanchor(IterState& state, std::int64_t nowUs) {
  state.startUs = state.lastUs = nowUs;
  state.shownIndex = 0;
}

// Moves the anchor forward by whole periods of den frames (which start on
// whole microseconds: den frames last num seconds), so that the index and
// the times stay small however long the animation plays.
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

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gboolean iterAdvance(GdkPixbufAnimationIter* iter, const GTimeVal* now) {
  IterState& state = stateOf(iter);
  if (!iterRuns(state)) return FALSE;
  const std::int64_t nowUs = microsecondsOf(now);
  if (nowUs < state.lastUs) {
    // The clock went back: play on from the frame shown, as if it had
    // just begun, rather than hold it until the clock is back.
    reanchor(state, nowUs);
    return FALSE;
  }
  state.lastUs = nowUs;
  const FrameDuration duration = shownDuration(state.frames->info());
  const std::uint64_t due = framesElapsed(microsecondsBetween(state.startUs, nowUs), duration);
  if (due <= state.shownIndex) return FALSE;
  // Whole rounds that were missed need not be decoded, but one round is
  // until one has been, so that a damaged frame anywhere in the file is met.
  const std::uint64_t frames = state.frames->info().frames;
  std::uint64_t behind = due - state.shownIndex;
  if (state.roundDecoded)
    behind %= frames;
  else if (behind > frames)
    behind = frames + behind % frames;
  // Further behind than one advance may decode: the frames are still
  // decoded in turn (none is skipped), the clock set anew at the last.
  const std::uint64_t most = framesPerAdvance(state.frames->info());
  const bool farBehind = behind > most;
  if (farBehind) {
    behind = most;
    reanchor(state, nowUs);
  } else {
    state.shownIndex = due;
    rebase(state, duration);
  }
  return guarded(nullptr, gboolean{FALSE}, [&] {
    try {
      return stepFrames(state, behind) ? TRUE : FALSE;
    } catch (...) {
      state.stopped = true;
      throw;
    }
  });
}
G_GNUC_END_IGNORE_DEPRECATIONS

void iterFinalize(GObject* object) {
  delete std::exchange(reinterpret_cast<FlicPixbufAnimationIter*>(object)->state, nullptr);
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
  self->state = newState<AnimationState>("a FLIC animation");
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
  self->state = newState<IterState>("a FLIC animation iterator");
}

GdkPixbufAnimation* newFlicAnimation(const FileBytes& bytes, const FlicFrames& frames,
                                     GdkPixbuf* frame1) {
  auto* animation =
      static_cast<FlicPixbufAnimation*>(g_object_new(flic_pixbuf_animation_get_type(), nullptr));
  AnimationState& state = *animation->state;
  state.bytes = bytes;
  state.info = frames.info();
  state.frame1.reset(GDK_PIXBUF(g_object_ref(frame1)));
  return GDK_PIXBUF_ANIMATION(animation);
}
