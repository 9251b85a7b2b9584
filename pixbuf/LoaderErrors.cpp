/*
 * Stores a failure as a GdkPixbuf-domain GError.
 */
#include "pixbuf/LoaderErrors.h"

void setLoaderError(GError** error, GdkPixbufError code, const std::string& message) {
  // The first error wins; GLib warns about overwriting one.
  if (error == nullptr || *error != nullptr) return;
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}
