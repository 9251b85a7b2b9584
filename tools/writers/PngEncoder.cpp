/*
 * Drives libpng to write a PNG into an open file or a byte vector. Both public constructors hand
 * over to the private one, which picks the output callback and writes all that precedes the image
 * data. The caller then passes the rows from top to bottom to writeRow and calls end last. On a
 * libpng error, onError stores the message and jumps back into the member function that was
 * running, whose call to fail frees libpng's structures and throws.
 */
#include "PngEncoder.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "WriteError.h"

namespace {

void onError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that its error handler does not return. The jump lands at the latest setjmp,
  // so each member function sets its own before calling libpng: the frame of one that has returned
  // is no longer valid.
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void appendToSink(png_structp png, png_bytep bytes, png_size_t count) {
  auto* sink = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  sink->insert(sink->end(), bytes, bytes + count);
}

void flushNothing(png_structp) {}

// libpng's own writer says only "Write Error": this one gives the reason.
void writeToFile(png_structp png, png_bytep bytes, png_size_t count) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  // A short write may leave errno at 0, which would read as success, so EIO stands in. png_error
  // does not return; it ends in onError.
  if (std::fwrite(bytes, 1, count, file) != count)
    png_error(png, std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace

PngEncoder::PngEncoder(std::FILE* file, const std::string& name, std::uint32_t width,
                       std::uint32_t height, const std::array<std::uint8_t, 768>* palette,
                       PngCompression compression, const std::optional<PixelAspect>& aspect)
    : PngEncoder(file, nullptr, name, width, height, palette, compression, aspect) {}

PngEncoder::PngEncoder(std::vector<std::uint8_t>& sink, const std::string& name,
                       std::uint32_t width, std::uint32_t height,
                       const std::array<std::uint8_t, 768>* palette, PngCompression compression,
                       const std::optional<PixelAspect>& aspect)
    : PngEncoder(nullptr, &sink, name, width, height, palette, compression, aspect) {}

PngEncoder::PngEncoder(std::FILE* file, std::vector<std::uint8_t>* sink, const std::string& name,
                       std::uint32_t width, std::uint32_t height,
                       const std::array<std::uint8_t, 768>* palette, PngCompression compression,
                       const std::optional<PixelAspect>& aspect)
    : outputName(name) {
  // libpng keeps the address of error for onError, so the encoder must stay where it is in memory.
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
  if (png == nullptr) {
    error = "out of memory";
    fail();
  }
  info = png_create_info_struct(png);
  if (info == nullptr) {
    error = "out of memory";
    fail();
  }
  if (setjmp(png_jmpbuf(png))) {
    fail();
    return;
  }
  if (sink != nullptr)
    png_set_write_fn(png, sink, appendToSink, flushNothing);
  else
    png_set_write_fn(png, file, writeToFile, flushNothing);  // the caller flushes on commit
  if (compression.level >= 0) png_set_compression_level(png, compression.level);
  if (compression.strategy >= 0) png_set_compression_strategy(png, compression.strategy);
  png_set_IHDR(png, info, width, height, 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) {
    png_color colours[256];
    for (std::size_t i = 0; i < 256; ++i) {
      // The palette is packed in threes: colour 2 takes bytes 6, 7 and 8.
      colours[i].red = (*palette)[3 * i];
      colours[i].green = (*palette)[3 * i + 1];
      colours[i].blue = (*palette)[3 * i + 2];
    }
    png_set_PLTE(png, info, colours, 256);
  }
  // With the unit unknown only the ratio counts: an aspect of 6 to 5 is stored as 5 across and 6
  // down.
  if (aspect)  // pixels per unit: a pixel x wide and y tall has y across and x down
    png_set_pHYs(png, info, aspect->y, aspect->x, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
}

PngEncoder::~PngEncoder() {
  if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
}

// Frees here because a constructor that throws never reaches the destructor. After a failed
// writeRow or end the destructor does run, and the null pointers keep it from freeing twice.
void PngEncoder::fail() {
  if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  png = nullptr;
  info = nullptr;
  throw writeError(outputName, error);
}

// The row must hold width bytes of palette indices, or 3 x width bytes for RGB.
void PngEncoder::writeRow(const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) {
    fail();
    return;
  }
  png_write_row(png, row);
}

void PngEncoder::end() {
  if (setjmp(png_jmpbuf(png))) {
    fail();
    return;
  }
  // Null info: no further text or time chunks follow the image data.
  png_write_end(png, nullptr);
}
