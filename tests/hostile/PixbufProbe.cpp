// One way of loading a file through gdk-pixbuf, as a program of its own so
// that its memory and time can be measured:
//
//   flic_pixbuf_probe still|animation|incremental|info FILE
//
// Prints "loaded W x H" (exit 0) or "refused CODE: MESSAGE" (exit 1);
// incremental also tells how the write and the close answered.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes ownership of error and frees it, so callers must not touch it afterwards. A null error
// prints as "refused -1: (no error)". The result is the exit status, which callers return straight
// from main.
int refused(GError* error) {
  std::printf("refused %d: %s\n", error != nullptr ? error->code : -1,
              error != nullptr ? error->message : "(no error)");
  if (error != nullptr) g_error_free(error);
  return 1;
}

int loaded(int width, int height) {
  std::printf("loaded %d x %d\n", width, height);
  return 0;
}

// Feeds the whole file to a loader fixed to the "flic" type in a single write, so the content is
// not sniffed. A file that cannot be read gives 2 and prints nothing, unlike the other modes,
// which report it as refused with 1.
int incremental(const char* path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, nullptr)) return 2;
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("flic", &error);
  if (loader == nullptr) return refused(error);
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(contents), length, &error);
  // The close needs its own GError, since error may already be set by the write and GLib does not
  // allow setting one over another.
  GError* closeError = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, &closeError);
  std::printf("write %s, close %s\n", written ? "accepted" : "refused",
              closed ? "accepted" : "refused");
  g_free(contents);
  // The loader owns this pixbuf, so both sizes are read before the unref below.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  const int width = pixbuf != nullptr ? gdk_pixbuf_get_width(pixbuf) : 0;
  const int height = pixbuf != nullptr ? gdk_pixbuf_get_height(pixbuf) : 0;
  g_object_unref(loader);
  // The write's error wins over the close's, and the one not reported is freed here.
  if (error == nullptr) {
    error = closeError;
  } else if (closeError != nullptr) {
    g_error_free(closeError);
  }
  // A missing pixbuf counts as refused even when write and close both succeeded; error is then
  // null and prints as code -1.
  if (!written || !closed || pixbuf == nullptr) return refused(error);
  return loaded(width, height);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const char* path = argv[2];
  GError* error = nullptr;
  if (mode == "still") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    if (pixbuf == nullptr) return refused(error);
    const int status = loaded(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    g_object_unref(pixbuf);
    return status;
  }
  if (mode == "animation") {
    GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path, &error);
    if (animation == nullptr) return refused(error);
    const int status = loaded(gdk_pixbuf_animation_get_width(animation),
                              gdk_pixbuf_animation_get_height(animation));
    g_object_unref(animation);
    return status;
  }
  if (mode == "incremental") return incremental(path);
  if (mode == "info") {
    int width = 0;
    int height = 0;
    // This call has no GError to fill, so a refusal here always prints code -1. The format it
    // returns belongs to gdk-pixbuf and is not freed.
    if (gdk_pixbuf_get_file_info(path, &width, &height) == nullptr) return refused(nullptr);
    return loaded(width, height);
  }
  return 2;
}
