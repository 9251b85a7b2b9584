// The GdkPixbufAnimation of a FLIC file and its iterator. Each iterator
// reads the file through a reader of its own, stepping it frame by frame
// as time passes, at the file's exact frame duration, looping for ever
// (over the frames before the first damaged one, when the file has one).
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-object.h>

#include "pixbuf/FlicFrames.h"

G_BEGIN_DECLS

#define FLIC_TYPE_PIXBUF_ANIMATION (flic_pixbuf_animation_get_type())
G_DECLARE_FINAL_TYPE(FlicPixbufAnimation, flic_pixbuf_animation, FLIC, PIXBUF_ANIMATION,
                     GdkPixbufAnimation)

#define FLIC_TYPE_PIXBUF_ANIMATION_ITER (flic_pixbuf_animation_iter_get_type())
G_DECLARE_FINAL_TYPE(FlicPixbufAnimationIter, flic_pixbuf_animation_iter, FLIC,
                     PIXBUF_ANIMATION_ITER, GdkPixbufAnimationIter)

G_END_DECLS

// An animation over the bytes whose frame 1 is already decoded in frames;
// takes a reference of its own to frame1. Answers a full reference.
GdkPixbufAnimation* newFlicAnimation(const FileBytes& bytes, const FlicFrames& frames,
                                     GdkPixbuf* frame1);
