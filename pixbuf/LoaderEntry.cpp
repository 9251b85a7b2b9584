// The loader's two exports, which gdk-pixbuf looks up by name: its table of
// operations and its description of the format. Every operation catches
// what its body throws (see LoaderErrors.h).
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "pixbuf/FlicAnimation.h"
#include "pixbuf/FlicFrames.h"
#include "pixbuf/IncrementalLoad.h"
#include "pixbuf/LoaderErrors.h"
#include "pixbuf/Unref.h"

namespace {

// Null, with the error set, when the file cannot be read: no fault of the
// file's, so not a corrupt image.
FileBytes readWhole(FILE* file, GError** error) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::uint8_t block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    bytes->insert(bytes->end(), block, block + got);
  if (std::ferror(file)) {
    setLoaderError(error, GDK_PIXBUF_ERROR_FAILED, "the FLIC file cannot be read");
    return nullptr;
  }
  return bytes;
}

GdkPixbuf* loadStill(FILE* file, GError** error) {
  return guarded(error, static_cast<GdkPixbuf*>(nullptr), [&]() -> GdkPixbuf* {
    const FileBytes bytes = readWhole(file, error);
    if (!bytes) return nullptr;
    std::unique_ptr<FlicFrames> frames = FlicFrames::open(bytes, error);
    return frames ? frames->framePixbuf(error) : nullptr;
  });
}

GdkPixbufAnimation* loadAnimation(FILE* file, GError** error) {
  return guarded(error, static_cast<GdkPixbufAnimation*>(nullptr), [&]() -> GdkPixbufAnimation* {
    const FileBytes bytes = readWhole(file, error);
    if (!bytes) return nullptr;
    std::unique_ptr<FlicFrames> frames = FlicFrames::open(bytes, error);
    if (!frames) return nullptr;
    const std::unique_ptr<GdkPixbuf, Unref> frame1(frames->framePixbuf(error));
    if (!frame1) return nullptr;
    return newFlicAnimation(bytes, *frames, frame1.get());
  });
}

// Bytes 4 and 5 of the file header: the magic word of FLI (0xAF11) and FLC
// (0xAF12), little-endian; bytes 0 to 3 (the file size) may be anything.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("xxxx\x11\xaf"), const_cast<char*>("xxxx  "), 80},
    {const_cast<char*>("xxxx\x12\xaf"), const_cast<char*>("xxxx  "), 80},
    {nullptr, nullptr, 0},
};
const gchar* mimeTypes[] = {"video/x-flic", nullptr};
const gchar* extensions[] = {"fli", "flc", "cel", nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
  module->load = loadStill;
  module->begin_load = flicBeginLoad;
  module->stop_load = flicStopLoad;
  module->load_increment = flicLoadIncrement;
  module->load_animation = loadAnimation;
}

void fill_info(GdkPixbufFormat* info) {
  info->name = const_cast<gchar*>("flic");
  info->signature = signature;
  info->description = const_cast<gchar*>("FLIC animation (FLI, FLC)");
  info->mime_types = const_cast<gchar**>(mimeTypes);
  info->extensions = const_cast<gchar**>(extensions);
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("Other");
}

}  // extern "C"
