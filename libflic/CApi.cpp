// The C interface: argument checks, and a catch around every call so that
// nothing thrown inside (a string the policy words, a small allocation of
// the C++ heap) crosses into the caller.
#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "flic/flic.h"
#include "hostlib/PlaybackPolicy.h"
#include "libflic/Decoder.h"
#include "libflic/Exceptions.h"
#include "libflic/Streams.h"

namespace {

// Starts from the defaults and overlays the fields that given->size covers in full. With 8-byte
// pointers and size_t the fields end at 8, 16, 24 and 32, so a size of 24 takes the allocator and
// max_pixels from the caller and leaves max_bytes at 1 GiB. A size of 0 leaves all the defaults in
// place. A limit of 0 inside the covered part is copied as it stands and means no limit, not the
// default.
flic_options optionsOr(const flic_options* given) {
  flic_options options;
  flic_options_init(&options);
  if (given == nullptr) return options;
  // Fields past the caller's size keep their defaults (an older caller).
  if (given->size >= offsetof(flic_options, allocator) + sizeof given->allocator)
    options.allocator = given->allocator;
  if (given->size >= offsetof(flic_options, max_pixels) + sizeof given->max_pixels)
    options.max_pixels = given->max_pixels;
  if (given->size >= offsetof(flic_options, max_bytes) + sizeof given->max_bytes)
    options.max_bytes = given->max_bytes;
  return options;
}

// Takes over source.file: once the decoder exists its destructor closes the file, so the deletion
// on a failed open closes it too, and only the failed allocation of the decoder needs the fclose
// here. Callers must not close the file after this call. *out is written on success alone, so it
// keeps the null the openers put there.
flic_error openFrom(const Source& source, const flic_options* given, flic_decoder** out) {
  auto* decoder = new (std::nothrow) flic_decoder(source, optionsOr(given));
  if (decoder == nullptr) {
    if (source.file != nullptr) std::fclose(source.file);
    return FLIC_ERR_NO_MEMORY;
  }
  flic_error opened = FLIC_ERR_INTERNAL;
  FLIC_TRY { opened = decoder->open(); }
  FLIC_CATCH(const std::bad_alloc&) { opened = FLIC_ERR_NO_MEMORY; }
  FLIC_CATCH(...) { opened = FLIC_ERR_INTERNAL; }
  if (opened != FLIC_OK) {
    delete decoder;
    return opened;
  }
  *out = decoder;
  return FLIC_OK;
}

// Runs one decoder call and turns an exception into an error code. Unlike openFrom it leaves the
// decoder alive on failure, since the caller still holds it and must close it. The bad_alloc
// handler has to stand before the catch-all, or running out of memory would be reported as an
// internal error.
template <typename Call>
flic_error guarded(Call call) {
  flic_error answer = FLIC_ERR_INTERNAL;
  FLIC_TRY { answer = call(); }
  FLIC_CATCH(const std::bad_alloc&) { answer = FLIC_ERR_NO_MEMORY; }
  FLIC_CATCH(...) { answer = FLIC_ERR_INTERNAL; }
  return answer;
}

}  // namespace

extern "C" {

uint32_t flic_version(void) {
  return FLIC_VERSION_MAJOR * 10000 + FLIC_VERSION_MINOR * 100 + FLIC_VERSION_PATCH;
}

const char* flic_strerror(flic_error error) {
  switch (error) {
    case FLIC_OK:
      return "no error";
    case FLIC_ERR_ARGUMENT:
      return "invalid argument";
    case FLIC_ERR_NO_MEMORY:
      return "out of memory";
    // The playback policy's reasons, in its words.
    case FLIC_ERR_LIMIT:
      return playbackWords(PlaybackReason::imageTooLarge);
    case FLIC_ERR_IO:
      return playbackWords(PlaybackReason::readError);
    case FLIC_ERR_NOT_FLIC:
      return playbackWords(PlaybackReason::notFlic);
    case FLIC_ERR_HEADER:
      return playbackWords(PlaybackReason::openRefused);
    case FLIC_ERR_EMPTY_IMAGE:
      return playbackWords(PlaybackReason::emptyImage);
    case FLIC_ERR_NO_FRAMES:
      return playbackWords(PlaybackReason::noFrames);
    case FLIC_ERR_STOPPED:
      return "playback stopped at a frame the file does not hold whole";
    case FLIC_ERR_BUFFER:
      return "the buffer is smaller than the picture";
    case FLIC_ERR_NO_STAMP:
      return "the file has no postage stamp";
    case FLIC_ERR_INTERNAL:
      return "internal error in the FLIC decoder";
    case FLIC_ERR_MAX_ENUM:
      break;
  }
  // Reached by values outside the enumeration too, for example 13, because the switch has no
  // default.
  return "unknown error";
}

void flic_options_init(flic_options* options) {
  if (options == nullptr) return;
  *options = {};
  options->size = sizeof *options;
  // The multiplication is done in 64 bits and gives 67,108,864. A picture of that size needs about
  // 128 MiB by the decoder's estimate of two bytes a pixel, so under the defaults the pixel limit
  // is met long before the byte limit.
  options->max_pixels = std::uint64_t{8192} * 8192;
  options->max_bytes = std::uint64_t{1} << 30;
}

flic_error flic_open_memory(const void* data, size_t size, const flic_options* options,
                            flic_decoder** out) {
  if (out == nullptr) return FLIC_ERR_ARGUMENT;
  *out = nullptr;
  // A null pointer is accepted for an empty range only; the decoder then finds no header in it.
  if (data == nullptr && size != 0) return FLIC_ERR_ARGUMENT;
  Source source;
  source.bytes = static_cast<const std::uint8_t*>(data);
  source.size = size;
  return openFrom(source, options, out);
}

flic_error flic_open_path(const char* path, const flic_options* options, flic_decoder** out) {
  if (out == nullptr) return FLIC_ERR_ARGUMENT;
  *out = nullptr;
  if (path == nullptr) return FLIC_ERR_ARGUMENT;
  // The e in the mode is a glibc extension: it sets close-on-exec, so programs the host starts do
  // not inherit the descriptor.
  std::FILE* file = std::fopen(path, "rbe");
  if (file == nullptr) return FLIC_ERR_IO;
  struct stat status {};
  // Regular files only: st_size is passed on as the length of the data, and a pipe or device has
  // no such length. The check is also needed for directories, which fopen opens for reading on
  // Linux. The file is not yet owned by a decoder here, so it is closed by hand.
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    std::fclose(file);
    return FLIC_ERR_IO;
  }
  Source source;
  source.file = file;
  source.io = fileCallbacks(file, static_cast<std::uint64_t>(status.st_size));
  return openFrom(source, options, out);
}

flic_error flic_open_io(const flic_io* io, const flic_options* options, flic_decoder** out) {
  if (out == nullptr) return FLIC_ERR_ARGUMENT;
  *out = nullptr;
  if (io == nullptr || io->read == nullptr || io->seek == nullptr) return FLIC_ERR_ARGUMENT;
  Source source;
  // Copies the struct, so the caller's flic_io may go out of scope after the call; source.file
  // stays unset, and closing the decoder leaves the caller's stream open.
  source.io = *io;
  return openFrom(source, options, out);
}

void flic_close(flic_decoder* decoder) { delete decoder; }

const flic_info* flic_get_info(const flic_decoder* decoder) {
  return decoder != nullptr ? &decoder->info() : nullptr;
}

flic_error flic_next_frame(flic_decoder* decoder, flic_format format, void* pixels, size_t stride,
                           size_t buffer_size, uint8_t* palette, flic_frame* frame) {
  if (decoder == nullptr) return FLIC_ERR_ARGUMENT;
  return guarded(
      [&] { return decoder->nextFrame(format, pixels, stride, buffer_size, palette, frame); });
}

flic_error flic_rewind(flic_decoder* decoder) {
  if (decoder == nullptr) return FLIC_ERR_ARGUMENT;
  // The same open() the openers run: it drops the session and the picture memory and builds them
  // anew, so a rewind can fail for lack of memory or on a read error.
  return guarded([&] { return decoder->open(); });
}

flic_stop flic_get_stop(const flic_decoder* decoder) {
  if (decoder == nullptr) return {FLIC_STOP_NONE, 0};
  return decoder->stop();
}

const char* flic_stop_text(const flic_decoder* decoder) {
  return decoder != nullptr ? decoder->stopText() : "";
}

flic_error flic_read_stamp(flic_decoder* decoder, flic_format format, void* pixels, size_t stride,
                           size_t buffer_size, uint8_t* palette, uint32_t* width,
                           uint32_t* height) {
  if (decoder == nullptr) return FLIC_ERR_ARGUMENT;
  return guarded([&] {
    return decoder->readStamp(format, pixels, stride, buffer_size, palette, width, height);
  });
}

}  // extern "C"
