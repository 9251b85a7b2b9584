// The gdk-pixbuf loader as gdk-pixbuf and a viewer drive it, with the
// reader module linked in: the still (load), the animation (load_animation),
// the incremental loader fed in pieces and closed (begin_load,
// load_increment, stop_load; also after a refused write, as gdk-pixbuf
// closes then), the file-info path (a size callback asking for 0 x 0), and
// the iterator of every animation made, advanced at times forward, far
// ahead, back, and at the ends of 64 bits.
//
// The input is the file. Header bytes 84 to 93, which the reader never
// reads, steer the harness:
//   84      the pieces written: 1 + (value x 37) % 4099 bytes each, 0: whole
//   85      bits 0-3: which of the four paths run (0: all)
//   86..93  one advance of the iterator each: bits 0-1 the kind (a few ms
//           on, hours on, back in time, near the largest time), bits 2-7
//           its size
//
// The loader refuses pictures above FLIC_PIXBUF_MAX_PIXELS, set here to
// 2^20 (unless the environment sets it), so that the limit is fuzzed too
// and every run stays quick.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "hostlib/ModuleLoader.h"
#include "module/ModuleExports.h"
#include "pixbuf/ModuleSource.h"

extern "C" void fill_vtable(GdkPixbufModule* module);

// The loader's source of the reader module: the one linked in.
const ModuleLoader& readerModule() {
  static const ModuleLoader linked(moduleIdentify, newVornFileAnalyzer, "the linked-in module");
  return linked;
}
std::string readerModulePath() { return readerModule().path(); }

namespace {

constexpr std::size_t kSteerAt = 84;

std::uint8_t steer(const std::uint8_t* data, std::size_t size, std::size_t at) {
  return kSteerAt + at < size ? data[kSteerAt + at] : 0;
}

const GdkPixbufModule& loader() {
  static const GdkPixbufModule table = [] {
    GdkPixbufModule filled{};
    fill_vtable(&filled);
    return filled;
  }();
  return table;
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// An answer of failure comes with an error, success without one.
void checkOutcome(bool succeeded, GError*& error, const char* path) {
  if (succeeded) {
    check(error == nullptr, path);
  } else {
    check(error != nullptr && error->domain == GDK_PIXBUF_ERROR, path);
  }
  g_clear_error(&error);
}

// seconds + change, held within glong's range.
glong movedBy(glong seconds, glong change) {
  glong sum = 0;
  if (!__builtin_add_overflow(seconds, change, &sum)) return sum;
  return change < 0 ? std::numeric_limits<glong>::min() : std::numeric_limits<glong>::max();
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void play(GdkPixbufAnimation* animation, const std::uint8_t* data, std::size_t size) {
  const int width = gdk_pixbuf_animation_get_width(animation);
  const int height = gdk_pixbuf_animation_get_height(animation);
  GTimeVal time{1700000000, 0};
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
  for (std::size_t i = 2; i < 10; ++i) {
    const std::uint8_t code = steer(data, size, i);
    const glong amount = code >> 2;
    switch (code & 3) {
      case 0:
        time.tv_usec += amount * 1000;
        time.tv_sec = movedBy(time.tv_sec, time.tv_usec / 1000000);
        time.tv_usec %= 1000000;
        break;
      case 1:
        time.tv_sec = movedBy(time.tv_sec, amount * 3600);
        break;
      case 2:
        time.tv_sec = movedBy(time.tv_sec, -(amount * 60 + 1));
        break;
      default:
        time.tv_sec = std::numeric_limits<glong>::max() - amount;
        break;
    }
    gdk_pixbuf_animation_iter_advance(iter, &time);
    GdkPixbuf* shown = gdk_pixbuf_animation_iter_get_pixbuf(iter);
    check(shown != nullptr, "the iterator shows a frame");
    check(gdk_pixbuf_get_width(shown) == width && gdk_pixbuf_get_height(shown) == height,
          "every frame has the animation's size");
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
    check(delay == -1 || delay >= 1, "a delay is -1 or a positive time");
  }
  g_object_unref(iter);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void loadStill(const std::uint8_t* data, std::size_t size) {
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = loader().load(file, &error);
  std::fclose(file);
  checkOutcome(pixbuf != nullptr, error, "load");
  if (pixbuf != nullptr) g_object_unref(pixbuf);
}

void loadAnimation(const std::uint8_t* data, std::size_t size) {
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return;
  GError* error = nullptr;
  GdkPixbufAnimation* animation = loader().load_animation(file, &error);
  std::fclose(file);
  checkOutcome(animation != nullptr, error, "load_animation");
  if (animation == nullptr) return;
  play(animation, data, size);
  g_object_unref(animation);
}

struct Incremental {
  bool sizeOnly = false;
  bool sized = false;
  GdkPixbufAnimation* animation = nullptr;
};

void sizeTold(gint* width, gint* height, gpointer data) {
  auto* load = static_cast<Incremental*>(data);
  check(*width > 0 && *height > 0, "the size told is a picture's");
  load->sized = true;
  if (load->sizeOnly) *width = *height = 0;
}

void prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* animation, gpointer data) {
  auto* load = static_cast<Incremental*>(data);
  check(pixbuf != nullptr, "prepared with a picture");
  check(!load->sizeOnly, "no picture after a size of 0 x 0");
  if (animation != nullptr && load->animation == nullptr)
    load->animation = GDK_PIXBUF_ANIMATION(g_object_ref(animation));
}

void updated(GdkPixbuf*, int, int, int, int, gpointer) {}

void loadInPieces(const std::uint8_t* data, std::size_t size, bool sizeOnly) {
  Incremental load;
  load.sizeOnly = sizeOnly;
  GError* error = nullptr;
  gpointer context = loader().begin_load(sizeTold, prepared, updated, &load, &error);
  check(context != nullptr, "begin_load");
  const std::uint8_t split = steer(data, size, 0);
  const std::size_t piece = split == 0 ? size : 1 + (std::size_t{split} * 37) % 4099;
  bool written = true;
  for (std::size_t at = 0; at < size && written; at += piece) {
    const std::size_t count = at + piece < size ? piece : size - at;
    written = loader().load_increment(context, data + at, static_cast<guint>(count), &error);
    checkOutcome(written, error, "load_increment");
  }
  // As gdk-pixbuf does: a refused write closes the loader too.
  const bool closed = loader().stop_load(context, &error);
  checkOutcome(closed, error, "stop_load");
  check(written || !closed, "a refused write makes the close fail");
  if (load.animation != nullptr) {
    play(load.animation, data, size);
    g_object_unref(load.animation);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = setenv("FLIC_PIXBUF_MAX_PIXELS", "1048576", 0) == 0;
  check(limited, "the picture limit is set");
  const unsigned paths = steer(data, size, 1) & 15u;
  const auto runs = [&](unsigned bit) { return paths == 0 || (paths & bit) != 0; };
  if (runs(1)) loadStill(data, size);
  if (runs(2)) loadAnimation(data, size);
  if (runs(4)) loadInPieces(data, size, false);
  if (runs(8)) loadInPieces(data, size, true);
  return 0;
}
