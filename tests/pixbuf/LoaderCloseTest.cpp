// The loader's own operations, called as gdk-pixbuf calls them: a header
// refused at the write is refused again at the close, which decodes
// nothing (gdk-pixbuf closes a loader itself after a refused write, and a
// close that decoded the whole file there would allocate the image the
// header asked for), and so is every later write.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "PixbufSupport.h"
#include "support/FlicBuilder.h"

namespace {

const GdkPixbufModule& loaderTable() {
  static const GdkPixbufModule table = [] {
    GdkPixbufModule filled{};
    void* handle = dlopen(FLIC_LOADER_FILE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return filled;
    using Fill = void (*)(GdkPixbufModule*);
    void* symbol = dlsym(handle, "fill_vtable");
    Fill fill = nullptr;
    std::memcpy(&fill, &symbol, sizeof fill);
    if (fill != nullptr) fill(&filled);
    return filled;
  }();
  return table;
}

void sizeSeen(gint*, gint*, gpointer seen) { *static_cast<bool*>(seen) = true; }

TEST(LoaderClose, AHeaderRefusedAtTheWriteIsRefusedAtTheCloseWithoutDecoding) {
  const GdkPixbufModule& loader = loaderTable();
  ASSERT_NE(loader.begin_load, nullptr) << dlerror();
  // 65535 x 65535, frame 1 a BLACK chunk: 4 GiB cleared if it were decoded.
  const std::vector<std::uint8_t> bytes =
      flicFile({.frames = 2, .width = 65535, .height = 65535}, {frame({chunk(BLACK)}), frame({})});
  bool sized = false;
  GError* error = nullptr;
  gpointer context = loader.begin_load(sizeSeen, nullptr, nullptr, &sized, &error);
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(
      loader.load_increment(context, bytes.data(), static_cast<guint>(bytes.size()), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) << error->message;
  const std::string refusal = error->message;
  g_clear_error(&error);
  EXPECT_FALSE(sized);
  EXPECT_FALSE(loader.load_increment(context, bytes.data(), 1, &error)) << "a later write";
  g_clear_error(&error);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loader.stop_load(context, &error));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(refusal, error->message);
  EXPECT_LE(seconds, 2.0) << "the close decoded the file";
  g_clear_error(&error);
}

}  // namespace
