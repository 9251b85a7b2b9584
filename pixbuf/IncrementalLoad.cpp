#include "pixbuf/IncrementalLoad.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "pixbuf/FlicAnimation.h"
#include "pixbuf/FlicFrames.h"
#include "pixbuf/LoaderErrors.h"
#include "pixbuf/Unref.h"

namespace {

struct LoadContext {
  GdkPixbufModuleSizeFunc sizeFunc;
  GdkPixbufModulePreparedFunc preparedFunc;
  GdkPixbufModuleUpdatedFunc updatedFunc;
  gpointer userData;
  std::vector<std::uint8_t> bytes;
  bool sized = false;         // the size callback has been told
  bool wantsNothing = false;  // and it asked for no picture
  // A write was refused (the header rules the file out): the close fails
  // with the same error and decodes nothing, and later writes are refused.
  GError* refusal = nullptr;

  ~LoadContext() {
    if (refusal != nullptr) g_error_free(refusal);
  }
};

// Answers FALSE with error set to a copy of the refusal.
gboolean refuseAgain(const LoadContext& context, GError** error) {
  if (error != nullptr && *error == nullptr) *error = g_error_copy(context.refusal);
  return FALSE;
}

// Tells the size callback the picture's size; false when it wants none.
bool tellSize(LoadContext& context, int width, int height) {
  context.sized = true;
  if (context.sizeFunc == nullptr) return true;
  context.sizeFunc(&width, &height, context.userData);
  context.wantsNothing = width == 0 || height == 0;
  return !context.wantsNothing;
}

gboolean decode(LoadContext& context, GError** error) {
  if (context.refusal != nullptr) return refuseAgain(context, error);
  if (context.wantsNothing) return TRUE;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(context.bytes));
  std::unique_ptr<FlicFrames> frames = FlicFrames::open(bytes, error);
  if (!frames) return FALSE;
  // The size callback may ask for nothing more (width or height 0), as
  // gdk_pixbuf_get_file_info does; gdk-pixbuf scales the frames itself.
  if (!context.sized && !tellSize(context, frames->width(), frames->height())) return TRUE;
  std::unique_ptr<GdkPixbuf, Unref> frame1(frames->framePixbuf(error));
  if (!frame1) return FALSE;
  std::unique_ptr<GdkPixbufAnimation, Unref> animation;
  if (!frames->isStill()) animation.reset(newFlicAnimation(bytes, *frames, frame1.get()));
  if (context.preparedFunc != nullptr)
    context.preparedFunc(frame1.get(), animation.get(), context.userData);
  if (context.updatedFunc != nullptr)
    context.updatedFunc(frame1.get(), 0, 0, frames->width(), frames->height(), context.userData);
  return TRUE;
}

}  // namespace

gpointer flicBeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                       GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
  return guarded(error, gpointer{nullptr}, [&] {
    return static_cast<gpointer>(
        new LoadContext{sizeFunc, preparedFunc, updatedFunc, userData, {}});
  });
}

gboolean flicLoadIncrement(gpointer context, const guchar* data, guint size, GError** error) {
  return guarded(error, gboolean{FALSE}, [&]() -> gboolean {
    LoadContext& load = *static_cast<LoadContext*>(context);
    if (load.refusal != nullptr) return refuseAgain(load, error);
    if (load.wantsNothing) return TRUE;
    load.bytes.insert(load.bytes.end(), data, data + size);
    // The size is told as soon as the header is in.
    if (load.sized || load.bytes.size() < FlicFrames::kFileHeaderBytes) return TRUE;
    // The header is in: refuse now what its sizes rule out, or tell them.
    int width = 0;
    int height = 0;
    GError* refused = nullptr;
    if (!guarded(&refused, false,
                 [&] { return FlicFrames::headerSize(load.bytes, width, height, &refused); })) {
      load.refusal = refused;
      load.bytes = {};
      return refuseAgain(load, error);
    }
    tellSize(load, width, height);
    return TRUE;
  });
}

gboolean flicStopLoad(gpointer context, GError** error) {
  std::unique_ptr<LoadContext> owned(static_cast<LoadContext*>(context));
  return guarded(error, gboolean{FALSE}, [&] { return decode(*owned, error); });
}
