// The one place where the loader's failures become GErrors. Nothing may
// unwind into gdk-pixbuf or the viewer, so every entry point runs its body
// through guarded().
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <new>
#include <string>

#include "hostlib/Animation.h"
#include "hostlib/ToolError.h"

// Sets *error (when error is not null and not set yet).
void setLoaderError(GError** error, GdkPixbufError code, const std::string& message);

// Runs body; a LimitExceeded becomes GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
// another ToolError GDK_PIXBUF_ERROR_CORRUPT_IMAGE, a failed
// allocation GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, anything else
// GDK_PIXBUF_ERROR_FAILED; then failed is answered.
template <typename Body, typename Result>
Result guarded(GError** error, Result failed, Body body) {
  try {
    return body();
  } catch (const LimitExceeded& limit) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, limit.what());
  } catch (const ToolError& problem) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, problem.what());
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
