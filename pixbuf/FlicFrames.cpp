#include "pixbuf/FlicFrames.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "pixbuf/LoaderErrors.h"
#include "pixbuf/ModuleSource.h"
#include "pixbuf/Unref.h"

namespace {

// gdk-pixbuf counts a picture's bytes in an int: the most pixels whose RGB
// rows (each padded to 4 bytes, at most 65535 of them) fit in one.
constexpr std::uint64_t kPixbufPixels = (std::uint64_t{G_MAXINT} - 3 * 65535) / 3;

std::string sizeText(const AnimationInfo& info) {
  return std::to_string(info.width) + " x " + std::to_string(info.height);
}

// The loader's bounds: one picture as flic's default (the header's image
// refused before anything is decoded), FLIC_PIXBUF_MAX_PIXELS to lift it
// up to what a pixbuf holds; no bound on a run, since a viewer plays on for
// as long as it is shown (the iterator bounds each of its calls instead).
DecodeLimits loaderLimits() {
  DecodeLimits limits;
  limits.totalPixels = DecodeLimits::kUnlimited;
  limits.pictureAdvice = "; FLIC_PIXBUF_MAX_PIXELS=N lifts it";
  const char* chosen = std::getenv("FLIC_PIXBUF_MAX_PIXELS");
  if (chosen != nullptr && *chosen != '\0') {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(chosen, &end, 10);
    if (end != nullptr && *end == '\0' && value != 0) limits.picturePixels = value;
  }
  if (limits.picturePixels > kPixbufPixels) {
    limits.picturePixels = kPixbufPixels;
    limits.pictureAdvice = "; a pixbuf holds no more";
  }
  return limits;
}

// Sets *error for a reason of the playback policy, in its words, with the
// loader's code for it; false when why is none.
bool refused(const PlaybackStatus& why, std::size_t fileBytes, GError** error) {
  GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;  // what the file is
  std::string message = playbackText(why);
  switch (why.reason) {
    case PlaybackReason::none:
      return false;
    case PlaybackReason::notFlic:
      code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
      break;
    case PlaybackReason::noAnalyzer:
    case PlaybackReason::noReader:
    case PlaybackReason::unanswered:
    case PlaybackReason::noColourMap:
    case PlaybackReason::rowRefused:
    case PlaybackReason::readError:
      code = GDK_PIXBUF_ERROR_FAILED;  // no fault of the file's
      break;
    case PlaybackReason::imageTooLarge:
    case PlaybackReason::stampTooLarge:
    case PlaybackReason::runTooLarge:
      code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
      break;
    case PlaybackReason::openRefused:
      // The reader's open needs the whole header; with the header whole, it
      // failed for want of memory for the image the header asks for.
      if (fileBytes < FlicFrames::kFileHeaderBytes)
        message = "the FLIC file ends inside its header (" + std::to_string(fileBytes) + " of " +
                  std::to_string(FlicFrames::kFileHeaderBytes) + " bytes)";
      else
        code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
      break;
    case PlaybackReason::emptyImage:
    case PlaybackReason::noFrames:
    case PlaybackReason::endsBeforeFrame:
    case PlaybackReason::endsInsideFrame:
    case PlaybackReason::frameDamaged:
      break;
  }
  setLoaderError(error, code, message);
  return true;
}

}  // namespace

std::unique_ptr<Playback> FlicFrames::openReader(const FileBytes& bytes, GError** error) {
  auto playback = std::make_unique<Playback>(std::make_unique<ByteStream>(bytes), loaderLimits());
  if (refused(playback->open(readerModule().newAnalyzer()), bytes->size(), error)) return nullptr;
  // The header's refusals; those of frame 1 wait for the whole file.
  const PlaybackStatus why = playback->playable();
  if ((why.reason == PlaybackReason::emptyImage || why.reason == PlaybackReason::noFrames) &&
      refused(why, bytes->size(), error))
    return nullptr;
  return playback;
}

bool FlicFrames::headerSize(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                            GError** error) {
  // The reader's open and the sizes need the header alone: the frames
  // need not be decoded from partial data.
  const std::size_t held = std::min(bytes.size(), kFileHeaderBytes);
  const auto header = std::make_shared<const std::vector<std::uint8_t>>(
      bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(held));
  const std::unique_ptr<Playback> playback = openReader(header, error);
  if (!playback) return false;
  width = static_cast<int>(playback->info().width);
  height = static_cast<int>(playback->info().height);
  return true;
}

std::unique_ptr<FlicFrames> FlicFrames::open(const FileBytes& bytes, GError** error) {
  std::unique_ptr<Playback> playback = openReader(bytes, error);
  if (!playback) return nullptr;
  // A frame 1 cut short is shown alone, as far as the file goes: the
  // policy's stop at frame 1 answers every step.
  if (refused(playback->playable(), bytes->size(), error)) return nullptr;
  return std::unique_ptr<FlicFrames>(new FlicFrames(std::move(playback)));
}

GdkPixbuf* FlicFrames::framePixbuf(GError** error) {
  // A step met the end of the file inside the frame due (its picture is
  // partial) or before it (the reader holds the last whole one, which was
  // shown). A frame 1 cut short is the stop from the start, and is shown.
  const PlaybackReason stop = playback->stopped().reason;
  if ((stop == PlaybackReason::endsInsideFrame || stop == PlaybackReason::endsBeforeFrame) &&
      !playback->firstFrameCut())
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width(), height());
  if (pixbuf == nullptr) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                   "not enough memory for a FLIC frame of " + sizeText(info()) + " pixels");
    return nullptr;
  }
  std::unique_ptr<GdkPixbuf, Unref> owned(pixbuf);
  if (refused(playback->read(picture), kFileHeaderBytes /* not an open */, error)) return nullptr;
  // The rows below fill the pixbuf, sized from the header at opening: a
  // picture of another size is refused, as a damaged frame.
  if (picture.width != static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)) ||
      picture.height != static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf))) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                   "the reader module serves a FLIC frame of " + std::to_string(picture.width) +
                       " x " + std::to_string(picture.height) + " pixels, not " + sizeText(info()));
    return nullptr;
  }
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  picture.rgbRows(pixels, stride);  // a pixbuf's rows hold width x 3 bytes at least
  return static_cast<GdkPixbuf*>(owned.release());
}
