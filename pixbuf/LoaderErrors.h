// The one place where the loader's failures become GErrors. Nothing may
// unwind into gdk-pixbuf or the viewer, so every entry point runs its body
// through guarded().
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <new>
#include <string>

#include "hostlib/HostError.h"

// Sets *error (when error is not null and not set yet).
void setLoaderError(GError** error, GdkPixbufError code, const std::string& message);

// Runs body; what the file is sets its own error (FlicFrames, from the
// playback policy's reasons), so what escapes is no fault of the file's: a
// reader module that cannot be loaded (HostError) or anything else becomes
// GDK_PIXBUF_ERROR_FAILED, a failed allocation
// GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY; then failed is answered.
template <typename Body, typename Result>
Result guarded(GError** error, Result failed, Body body) {
  try {
    return body();
  } catch (const HostError& problem) {
    setLoaderError(error, GDK_PIXBUF_ERROR_FAILED, problem.what());
  } catch (const std::bad_alloc&) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                   "not enough memory to load the FLIC file");
  } catch (const std::exception& problem) {
    setLoaderError(error, GDK_PIXBUF_ERROR_FAILED,
                   std::string("the FLIC loader failed: ") + problem.what());
  } catch (...) {
    setLoaderError(error, GDK_PIXBUF_ERROR_FAILED, "the FLIC loader failed");
  }
  return failed;
}
