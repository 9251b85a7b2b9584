// The deleter that lets a std::unique_ptr hold one GObject reference, so
// that a reference taken is dropped on every way out, a throw included.
#pragma once

#include <glib-object.h>

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
