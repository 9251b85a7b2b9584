// The GdkPixbufAnimation of a FLIC file and its iterator. Each iterator
// reads the file through a reader of its own, stepping it frame by frame
// as time passes, at the file's exact frame duration, looping for ever.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "pixbuf/FlicFrames.h"

// An animation over the bytes whose frame 1 is already decoded in frames;
// takes a reference of its own to frame1. Answers a full reference.
GdkPixbufAnimation* newFlicAnimation(const FileBytes& bytes, const FlicFrames& frames,
                                     GdkPixbuf* frame1);
