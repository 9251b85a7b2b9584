// Loading from data that arrives in pieces (GdkPixbufLoader): the pieces
// are kept in memory, since the module seeks, and the file is decoded once
// it is complete, when the loader is closed.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

gpointer flicBeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                       GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error);
gboolean flicLoadIncrement(gpointer context, const guchar* data, guint size, GError** error);
gboolean flicStopLoad(gpointer context, GError** error);
