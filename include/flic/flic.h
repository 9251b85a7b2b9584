/*
 * libflic: reads FLIC animations (.fli, .flc) frame by frame.
 *
 * Usage, in brief:
 *
 *   flic_decoder *d;
 *   if (flic_open_path("intro.flc", NULL, &d) != FLIC_OK) ...
 *   const flic_info *info = flic_get_info(d);
 *   // a buffer of info->width x info->height x 3 bytes
 *   while (flic_next_frame(d, FLIC_RGB, pixels, info->width * 3, size, NULL, &frame) == FLIC_OK)
 *     show(pixels, frame.recoloured);   // wait info->duration_num / duration_den s
 *   flic_close(d);
 *
 * The frames come one after the other, each decoded on top of the last;
 * after the last frame the next call brings frame 1 again (through the ring
 * frame of a looped file), so a player loops by calling on. A file that
 * ends early or holds a damaged frame stops there: the call answers
 * FLIC_ERR_STOPPED, and flic_get_stop tells where and why.
 *
 * Threads: one decoder belongs to one thread at a time; any number of
 * decoders may work at once in different threads. No function throws
 * (from C++), and none keeps a pointer the caller passed beyond the call,
 * except the bytes of flic_open_memory and the callbacks of flic_open_io,
 * which must stay valid until flic_close.
 *
 * The library is C99 and C++ alike. Its ABI is stable within a major
 * version (the soname's number): structures the library fills only grow
 * at their end, and flic_options carries its own size.
 */
#ifndef FLIC_FLIC_H
#define FLIC_FLIC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define FLIC_API
#else
#define FLIC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FLIC_VERSION_MAJOR 1
#define FLIC_VERSION_MINOR 0
#define FLIC_VERSION_PATCH 0

/* The library's version as major * 10000 + minor * 100 + patch. */
FLIC_API uint32_t flic_version(void);

/* ---- Errors ---------------------------------------------------------- */

typedef enum flic_error {
  FLIC_OK = 0,
  FLIC_ERR_ARGUMENT = 1,         /* a null pointer, an unknown format, a stride too small */
  FLIC_ERR_NO_MEMORY = 2,        /* the allocator refused a block */
  FLIC_ERR_LIMIT = 3,            /* the picture or the memory it needs exceeds the limits */
  FLIC_ERR_IO = 4,               /* the file cannot be opened, or a read or seek failed */
  FLIC_ERR_NOT_FLIC = 5,         /* the data is not a FLIC file */
  FLIC_ERR_HEADER = 6,           /* the file header is incomplete, or the image too large to hold */
  FLIC_ERR_EMPTY_IMAGE = 7,      /* the header gives a width or height of 0 */
  FLIC_ERR_NO_FRAMES = 8,        /* the header gives 0 frames */
  FLIC_ERR_STOPPED = 9,          /* playback stopped at a frame: see flic_get_stop */
  FLIC_ERR_BUFFER = 10,          /* the caller's buffer is smaller than the picture */
  FLIC_ERR_NO_STAMP = 11,        /* the file has no postage stamp */
  FLIC_ERR_INTERNAL = 12,        /* a fault of the library itself */
  FLIC_ERR_MAX_ENUM = 0x7FFFFFFF /* not a code: keeps every int a valid value in C++ */
} flic_error;

/* A fixed English text for an error code ("not a FLIC file"); never NULL,
 * also for codes this version does not know. */
FLIC_API const char* flic_strerror(flic_error error);

/* ---- Opening --------------------------------------------------------- */

typedef struct flic_decoder flic_decoder;

/* The caller's memory. alloc answers a block of at least size bytes aligned
 * for any type, or NULL; free takes back a block alloc gave (never NULL).
 * Every block that grows with the file (pictures, the reader's window,
 * stamps) comes from it and counts against max_bytes, its headers of 16
 * bytes included; the decoder's fixed bookkeeping (a few hundred bytes)
 * comes from the C++ heap. */
typedef struct flic_allocator {
  void* (*alloc)(void* user, size_t size);
  void (*free)(void* user, void* block);
  void* user;
} flic_allocator;

typedef struct flic_options {
  size_t size;                     /* sizeof(flic_options), set by flic_options_init */
  const flic_allocator* allocator; /* NULL: malloc and free; copied at open */
  uint64_t max_pixels;             /* largest width x height accepted; 0: no limit */
  uint64_t max_bytes;              /* most bytes held at once through the allocator; 0: no limit */
} flic_options;

/* Fills options with the defaults: the C heap, at most 64 Mi pixels
 * (8192 x 8192) and 1 GiB. A decoder holds about two bytes a pixel (the
 * reader's picture and the frame delivered) plus a few kilobytes and the
 * postage stamp. */
FLIC_API void flic_options_init(flic_options* options);

/* Each opener reads the file header and decodes frame 1. On FLIC_OK *out is
 * a new decoder (release it with flic_close); on any error *out is NULL.
 * options may be NULL (the defaults). Problems with frame 1 itself (the
 * file ends before it, or it is damaged) do not fail the open: the first
 * flic_next_frame answers FLIC_ERR_STOPPED. */

/* Over size bytes at data, which must stay unchanged until flic_close. */
FLIC_API flic_error flic_open_memory(const void* data, size_t size, const flic_options* options,
                                     flic_decoder** out);

/* Over the file at path, which the decoder keeps open until flic_close. */
FLIC_API flic_error flic_open_path(const char* path, const flic_options* options,
                                   flic_decoder** out);

/* The caller's stream. read copies up to count bytes from the current
 * position into buffer and answers how many it copied (fewer only at the
 * end of the data), or FLIC_IO_FAILED. seek moves to offset bytes from the
 * start and answers 0, or anything else on failure; the decoder may seek
 * past the end of the data (a read there answers 0). size is the data's
 * length in bytes: it tells a file cut short from a whole one. */
#define FLIC_IO_FAILED SIZE_MAX
typedef struct flic_io {
  size_t (*read)(void* user, void* buffer, size_t count);
  int (*seek)(void* user, uint64_t offset);
  uint64_t size;
  void* user;
} flic_io;

/* Over the caller's callbacks; io is copied, user must stay valid until
 * flic_close. */
FLIC_API flic_error flic_open_io(const flic_io* io, const flic_options* options,
                                 flic_decoder** out);

/* Releases the decoder and all it holds; NULL is allowed. */
FLIC_API void flic_close(flic_decoder* decoder);

/* ---- What the file holds --------------------------------------------- */

typedef enum flic_kind {
  FLIC_KIND_FLI = 1,
  FLIC_KIND_FLC = 2,
  FLIC_KIND_MAX_ENUM = 0x7FFFFFFF /* not a kind: keeps the type's size and range */
} flic_kind;

typedef struct flic_info {
  uint32_t width;
  uint32_t height;
  uint32_t frame_count; /* frames in one pass, the ring frame not counted */
  /* How long each frame shows: duration_num / duration_den seconds, exact
   * and reduced (an FLC counts milliseconds, an FLI 1/70 s). 0 / 1 means
   * the file asks for "as fast as possible"; players commonly take 1/50 s. */
  uint64_t duration_num;
  uint64_t duration_den;
  uint32_t delay_ms; /* the same in whole milliseconds, rounded down */
  /* The header's aspect words: a rectangle aspect_x pixels wide and
   * aspect_y pixels tall looks square on the display the file was made
   * for. 0 in either means square pixels. */
  uint32_t aspect_x;
  uint32_t aspect_y;
  /* The shape of one pixel, width : height, reduced: the reciprocal of the
   * header's words (aspect_x 6, aspect_y 5 gives 5 : 6); 1 : 1 when the
   * header gives 0, equal words, or a pixel more than four times as wide
   * as tall or the reverse (a damaged header). */
  uint32_t pixel_aspect_num;
  uint32_t pixel_aspect_den;
  flic_kind kind;
  /* 1 when the file keeps a ring frame behind its last frame (it loops by
   * turning the last frame back into frame 1), else 0. Every file loops
   * under flic_next_frame either way. */
  uint32_t has_ring_frame;
  uint32_t has_stamp; /* 1 when the file holds a postage stamp */
  uint32_t stamp_width;
  uint32_t stamp_height;
} flic_info;

/* What the file header says; valid until flic_close. */
FLIC_API const flic_info* flic_get_info(const flic_decoder* decoder);

/* ---- Frames ---------------------------------------------------------- */

typedef enum flic_format {
  FLIC_INDICES = 0,                 /* 1 byte a pixel: an index into the frame's palette */
  FLIC_RGB = 1,                     /* 3 bytes a pixel: red, green, blue */
  FLIC_RGBA = 2,                    /* 4 bytes a pixel: red, green, blue, 255 */
  FLIC_FORMAT_MAX_ENUM = 0x7FFFFFFF /* not a format: keeps every int a valid value in C++ */
} flic_format;

typedef struct flic_rect {
  uint32_t x, y, width, height; /* width or height 0: empty */
} flic_rect;

typedef struct flic_frame {
  uint32_t number; /* 1 .. frame_count */
  /* 1 when the file ends inside this frame: it is given as far as the file
   * goes, and the next call stops (only ever frame 1; a later frame cut
   * short is not given). */
  uint32_t cut_short;
  /* Since the frame this decoder gave before (after opening or rewinding:
   * the whole picture and every palette entry): the smallest rectangle
   * holding every pixel whose index changed, the one holding every pixel
   * whose colour changed (a palette change recolours pixels whose index
   * stays), and the palette entries whose colour changed, palette_first to
   * palette_first + palette_count - 1 (count 0: none). A program that owns
   * a hardware palette redraws `changed` and loads the palette range; one
   * that draws colours redraws `recoloured`. */
  flic_rect changed;
  flic_rect recoloured;
  uint32_t palette_first;
  uint32_t palette_count;
} flic_frame;

/* Decodes the next frame and writes it into pixels: height rows, row y at
 * pixels + y x stride, each width pixels in format; stride must be at least
 * width x the format's bytes a pixel, and buffer_size at least
 * (height - 1) x stride + width x bytes a pixel. Bytes between rows are
 * left alone. palette, when not NULL, receives the frame's 256 colours as
 * 768 bytes (red, green, blue); frame, when not NULL, what changed. With
 * frame NULL and FLIC_INDICES the rows go straight into pixels and the
 * decoder keeps no copy of its own (the fastest call): the next record
 * asked for then covers the whole picture and palette.
 *
 * Answers FLIC_OK; FLIC_ERR_STOPPED when the file ends before or inside
 * the frame due, or the frame is damaged (nothing is written; every later
 * call answers the same until flic_rewind); FLIC_ERR_IO when a read
 * failed; FLIC_ERR_ARGUMENT or FLIC_ERR_BUFFER for a bad call (the
 * decoder stays where it was). */
FLIC_API flic_error flic_next_frame(flic_decoder* decoder, flic_format format, void* pixels,
                                    size_t stride, size_t buffer_size, uint8_t* palette,
                                    flic_frame* frame);

/* Goes back to before frame 1: the next call gives frame 1, whole, and the
 * stop is cleared. Answers what opening would (the file is read again). */
FLIC_API flic_error flic_rewind(flic_decoder* decoder);

/* ---- Where playback stopped ------------------------------------------ */

typedef enum flic_stop_reason {
  FLIC_STOP_NONE = 0,
  FLIC_STOP_ENDS_BEFORE_FRAME = 1, /* the file ends where the frame would start */
  FLIC_STOP_ENDS_INSIDE_FRAME = 2, /* the file ends inside the frame */
  FLIC_STOP_FRAME_DAMAGED = 3,     /* the reader cannot decode the frame */
  FLIC_STOP_MAX_ENUM = 0x7FFFFFFF  /* not a reason: keeps the type's size and range */
} flic_stop_reason;

typedef struct flic_stop {
  flic_stop_reason reason;
  uint32_t frame; /* the frame that could not be given; 0 with FLIC_STOP_NONE */
} flic_stop;

/* Where and why the decoder stopped; FLIC_STOP_NONE while it has not. */
FLIC_API flic_stop flic_get_stop(const flic_decoder* decoder);

/* The stop in words, as every FLIC tool of this project says it (that the
 * file ends before or inside frame N, or that frame N is broken, with its
 * number); "" while not stopped. Valid until the next call on decoder. */
FLIC_API const char* flic_stop_text(const flic_decoder* decoder);

/* ---- The postage stamp ----------------------------------------------- */

/* Writes the postage stamp the file holds now (a file decodes it with
 * frame 1) as flic_next_frame writes a frame, with its own palette, and
 * sets *width and *height (either may be NULL) to its size. Answers
 * FLIC_ERR_NO_STAMP when there is none, FLIC_ERR_BUFFER (with the size
 * set) when it does not fit. Does not move playback on. */
FLIC_API flic_error flic_read_stamp(flic_decoder* decoder, flic_format format, void* pixels,
                                    size_t stride, size_t buffer_size, uint8_t* palette,
                                    uint32_t* width, uint32_t* height);

#ifdef __cplusplus
}
#endif

#endif /* FLIC_FLIC_H */
