#include "pixbuf/FlicFrames.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "pixbuf/LoaderErrors.h"
#include "pixbuf/ModuleSource.h"

namespace {

// What Animation's messages call the file, and the loader's message for a
// file that the module does not recognise.
constexpr char kFileName[] = "FLIC file";
constexpr char kNotRecognised[] = "not a FLIC file (the reader module does not recognise it)";

std::string sizeText(const AnimationInfo& info) {
  return std::to_string(info.width) + " x " + std::to_string(info.height);
}

// What a pixbuf of the image takes, as gdk-pixbuf lays it out: rows padded
// to 4 bytes, the last row unpadded.
std::uint64_t pixbufBytes(const AnimationInfo& info) {
  const std::uint64_t row = std::uint64_t{info.width} * 3;
  const std::uint64_t stride = (row + 3) & ~std::uint64_t{3};
  return info.height == 0 ? 0 : stride * (info.height - 1) + row;
}

// The loader's bounds: one picture as flic's default (the header's image
// refused before anything is decoded), FLIC_PIXBUF_MAX_PIXELS to lift it;
// no bound on a run, since a viewer plays on for as long as it is shown
// (the iterator bounds each of its calls instead).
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
  return limits;
}

}  // namespace

std::unique_ptr<Animation> FlicFrames::openReader(const FileBytes& bytes, GError** error) {
  std::unique_ptr<Animation> animation;
  try {
    // Animation probes the file first: its refusal tells an unknown file.
    animation = std::make_unique<Animation>(readerModule(), std::make_unique<ByteStream>(bytes),
                                            kFileName, loaderLimits());
  } catch (const LimitExceeded& limit) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, limit.what());
    return nullptr;
  } catch (const AnimationRefused& refusal) {
    if (refusal.reason == ReaderSession::Opened::notFlic) {
      setLoaderError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, kNotRecognised);
    } else if (refusal.reason != ReaderSession::Opened::refused) {
      setLoaderError(error, GDK_PIXBUF_ERROR_FAILED, refusal.what());  // no analyzer or reader
    } else if (bytes->size() < kFileHeaderBytes) {
      // The reader's open needs the whole header.
      setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                     "the FLIC file ends inside its header (" + std::to_string(bytes->size()) +
                         " of " + std::to_string(kFileHeaderBytes) + " bytes)");
    } else {
      // The header is whole, so the module's open failed for want of memory
      // for the image the header asks for.
      setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, refusal.what());
    }
    return nullptr;
  } catch (const ToolError& problem) {
    // The module cannot be loaded, leaves an attribute unanswered, or a
    // read failed: no fault of the file's.
    setLoaderError(error, GDK_PIXBUF_ERROR_FAILED, problem.what());
    return nullptr;
  }
  const AnimationInfo& info = animation->info();
  if (info.width == 0 || info.height == 0) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                   "the FLIC header gives " + sizeText(info) + " pixels: there is no picture");
    return nullptr;
  }
  if (info.frames == 0) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                   "the FLIC header gives 0 frames: there is no frame to show");
    return nullptr;
  }
  // gdk-pixbuf counts a picture's bytes in an int; refuse before anything
  // the size of the image is allocated here.
  if (pixbufBytes(info) > static_cast<std::uint64_t>(G_MAXINT)) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                   "the FLIC image of " + sizeText(info) + " pixels is too large (" +
                       std::to_string(pixbufBytes(info)) + " bytes of RGB)");
    return nullptr;
  }
  return animation;
}

bool FlicFrames::headerSize(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                            GError** error) {
  // The reader's open and the sizes need the header alone: the frames
  // need not be decoded from partial data.
  const std::size_t held = std::min(bytes.size(), kFileHeaderBytes);
  const auto header = std::make_shared<const std::vector<std::uint8_t>>(
      bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(held));
  const std::unique_ptr<Animation> animation = openReader(header, error);
  if (!animation) return false;
  width = static_cast<int>(animation->info().width);
  height = static_cast<int>(animation->info().height);
  return true;
}

std::unique_ptr<FlicFrames> FlicFrames::open(const FileBytes& bytes, GError** error) {
  std::unique_ptr<Animation> animation = openReader(bytes, error);
  if (!animation) return nullptr;
  // In flic's order: a file that ends before frame 1 has no frame 1 to be
  // damaged.
  if (animation->lastDecodeCut() == HostStream::Cut::beforeFrame) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the FLIC file ends before frame 1");
    return nullptr;
  }
  if (!animation->firstFrameDecoded()) {
    setLoaderError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "frame 1 of the FLIC file is damaged");
    return nullptr;
  }
  return std::unique_ptr<FlicFrames>(new FlicFrames(std::move(animation)));
}

GdkPixbuf* FlicFrames::framePixbuf(GError** error) {
  if (stepMetCut) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width(), height());
  if (pixbuf == nullptr) {
    setLoaderError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                   "not enough memory for a FLIC frame of " + sizeText(info()) + " pixels");
    return nullptr;
  }
  try {
    animation->read(picture);
    // The rows below fill the pixbuf, sized from the header at opening:
    // a picture of another size is refused, as a damaged frame.
    const int pixbufWidth = gdk_pixbuf_get_width(pixbuf);
    const int pixbufHeight = gdk_pixbuf_get_height(pixbuf);
    if (picture.width != static_cast<std::uint32_t>(pixbufWidth) ||
        picture.height != static_cast<std::uint32_t>(pixbufHeight))
      throw ToolError(kExitDamaged, "the reader module serves a FLIC frame of " +
                                        std::to_string(picture.width) + " x " +
                                        std::to_string(picture.height) + " pixels, not " +
                                        sizeText(info()));
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    picture.rgbRows(pixels, stride);  // a pixbuf's rows hold width x 3 bytes at least
  } catch (...) {
    g_object_unref(pixbuf);
    throw;
  }
  return pixbuf;
}
