/*
 * Turns GIF animations and PNG files into frames of palette indices, each with its own palette and
 * showing time. Both readers pass the size a header claims through checkSourceSize before they
 * decode pixels, and bring RGB pictures to indices through indexFrame. One SteadyPalette is
 * carried through a whole run, so the order of the frames affects which slots colours get. The GIF
 * reader also carries one RGB canvas from image to image, while a palette PNG bypasses both and
 * keeps its own indices.
 */
#include "EncodeSources.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "RgbToIndexed.h"
#include "SteadyPalette.h"
#include "hostlib/GroupedDigits.h"
#include "writers/ToolError.h"

namespace {

constexpr std::uint32_t kMaxSide = 65535;

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
  throw ToolError(kExitUnreadable, path + ": " + why);
}

// n may be at most 8, the size of head. A file that cannot be opened, or is shorter than the
// signature, answers false rather than throwing.
bool startsWith(const std::string& path, const char* signature, std::size_t n) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char head[8] = {};
  const std::size_t got = std::fread(head, 1, n, in);
  std::fclose(in);
  return got == n && std::memcmp(head, signature, n) == 0;
}

// giflib's words for an error code; it has none for some (a file that
// just ends).
std::string gifError(int code) {
  const char* words = GifErrorString(code);
  return words != nullptr ? words : "the data ends early";
}

// Lets a unique_ptr own the giflib handle, so it is closed on the throwing paths of readGif too.
// An error from the closing itself is dropped.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

}  // namespace

void checkSourceSize(const std::string& path, std::uint64_t width, std::uint64_t height,
                     std::uint64_t framesSoFar, const DecodeLimits& limits) {
  if (width == 0 || height == 0) unreadable(path, "the picture is empty");
  // Tested before the sides are multiplied: with both at most 65535 the product fits in 32 bits,
  // which leaves the 64-bit sums below room for the frame count.
  if (width > kMaxSide || height > kMaxSide)
    unreadable(path, "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels; a FLIC file holds at most 65535 x 65535");
  if (width * height > limits.picturePixels)
    unreadable(path, "the image of " + std::to_string(width) + " x " + std::to_string(height) +
                         " is too large (the limit is " + groupedDigits(limits.picturePixels) +
                         " pixels a picture)" + limits.pictureAdvice);
  if ((framesSoFar + 1) * width * height > limits.totalPixels)
    unreadable(path, "the run would decode " + std::to_string(framesSoFar + 1) + " frames of " +
                         std::to_string(width) + " x " + std::to_string(height) +
                         ", past its limit of " + groupedDigits(limits.totalPixels) + " pixels" +
                         limits.totalAdvice);
  // The + 1 counts the picture about to be made. One frame of 65535 x 65535 takes 4,294,836,225
  // bytes and stays under the 4,294,967,296 allowed here; a second one is refused.
  if ((framesSoFar + 1) * width * height > kMaxSourceBytes)
    unreadable(path, "the frames would take more than 4 GiB of memory");
}

// An RGB picture to a frame: steady slots when its colours fit, else
// libimagequant's palette.
void indexFrame(SteadyPalette& steady, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                std::uint32_t height, SourceFrame& frame, bool& quantised) {
  // First try: the slots built up by earlier frames, with this picture's new colours added.
  if (steady.map(rgb, frame.pixels)) {
    frame.palette = steady.palette();
    return;
  }
  // Second try: the earlier frames' colours are dropped, so only this picture's own colours have
  // to fit.
  steady.clear();
  if (steady.map(rgb, frame.pixels)) {
    frame.palette = steady.palette();
    return;
  }
  // Cleared again so that the next frame does not start from the slots of a picture that did not
  // fit.
  steady.clear();
  // The call stands left of the || because it also fills the pixels and palette: the other way
  // round, it would be skipped once an earlier frame had set quantised.
  quantised = rgbToIndexed(rgb, width, height, frame.pixels, frame.palette) || quantised;
}

bool looksLikeGif(const std::string& path) { return startsWith(path, "GIF8", 4); }
bool looksLikePng(const std::string& path) { return startsWith(path, "\x89PNG\r\n\x1a\n", 8); }

SourceFrames readGif(const std::string& path, const DecodeLimits& limits) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
  if (!gif) unreadable(path, "the GIF is damaged or cut short: " + gifError(error));
  // A negative size becomes 0, which checkSourceSize refuses as empty, instead of wrapping to a
  // huge unsigned number.
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(0, gif->SWidth));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(0, gif->SHeight));
  // Must come before DGifSlurp, which reads all the images into memory, and before the canvas of 3
  // bytes a pixel is allocated.
  checkSourceSize(path, width, height, 0, limits);
  if (DGifSlurp(gif.get()) != GIF_OK)
    unreadable(path, std::string("the GIF is damaged or cut short: ") + GifErrorString(gif->Error));
  if (gif->ImageCount <= 0) unreadable(path, "the GIF holds no image");

  SourceFrames out;
  out.width = width;
  out.height = height;
  out.timed = true;
  const std::size_t n = std::size_t{width} * height;
  // What no image has covered, or a disposal cleared, shows black: GIF
  // viewers show it transparent, and a FLIC has no transparency.
  const std::array<std::uint8_t, 3> background{};
  std::vector<std::uint8_t> canvas(3 * n);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(canvas.data() + 3 * i, background.data(), 3);
  std::vector<std::uint8_t> saved;
  SteadyPalette steady;

  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    const GifImageDesc& d = image.ImageDesc;
    // These values stand when an image has no graphics control block, which is why the result of
    // the next call is not checked: nothing is transparent, the canvas is kept, and the delay of 0
    // turns into 10 cs below.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif.get(), k, &gcb);
    // An image's local colour map wins over the global one; an image with neither is refused.
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) unreadable(path, "image " + std::to_string(k + 1) + " has no colours");
    // The copy has to be taken before this image is drawn, since it is what the canvas returns to
    // afterwards.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;

    for (int y = 0; y < d.Height; ++y) {
      const int cy = d.Top + y;
      // An image may reach past the canvas; the rows and columns outside it are skipped, not
      // moved.
      if (cy < 0 || cy >= static_cast<int>(height)) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x;
        if (cx < 0 || cx >= static_cast<int>(width)) continue;
        const int index =
            image.RasterBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width) +
                             static_cast<std::size_t>(x)];
        // A transparent pixel leaves what earlier images drew there. An index past the end of the
        // colour map is treated the same way, which keeps the reads of Colors within bounds.
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        std::uint8_t* at = canvas.data() + 3 * (static_cast<std::size_t>(cy) * width +
                                                static_cast<std::size_t>(cx));
        at[0] = map->Colors[index].Red;
        at[1] = map->Colors[index].Green;
        at[2] = map->Colors[index].Blue;
      }
    }

    // Asked again for each image, now with the frames already held, so a long animation stops as
    // soon as the next frame would pass a limit.
    checkSourceSize(path, width, height, out.frames.size(), limits);
    SourceFrame frame;
    // In hundredths of a second: a delay of 1 goes on as 10/100 s, a delay of 2 stays 2/100 s.
    const std::uint64_t cs = gcb.DelayTime < 2 ? 10 : static_cast<std::uint64_t>(gcb.DelayTime);
    frame.shows = reducedDuration(cs, 100);
    // The frame is taken between drawing and disposal; after the disposal the image may be gone
    // from the canvas.
    indexFrame(steady, canvas, width, height, frame, out.quantised);
    out.frames.push_back(std::move(frame));

    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      // The image's rectangle, clipped to the canvas: Left 5 and Width 10 on a canvas 12 wide
      // clear columns 5 to 11.
      for (int y = std::max(0, d.Top);
           y < std::min<int>(static_cast<int>(height), d.Top + d.Height); ++y)
        for (int x = std::max(0, d.Left);
             x < std::min<int>(static_cast<int>(width), d.Left + d.Width); ++x)
          std::memcpy(canvas.data() +
                          3 * (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)),
                      background.data(), 3);
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
      canvas = saved;
    }
  }
  return out;
}

SourceFrames readPngs(const std::vector<std::string>& paths, const DecodeLimits& limits) {
  SourceFrames out;
  SteadyPalette steady;
  for (const std::string& path : paths) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
      unreadable(path, std::string("not a PNG it can read: ") + image.message);
    // Read now, because image.format is overwritten below with the format wanted from libpng.
    const bool paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    try {
      checkSourceSize(path, width, height, out.frames.size(), limits);
    } catch (...) {
      // The check throws while libpng still holds the open file and its read state, so both are
      // released before the error goes on.
      png_image_free(&image);
      throw;
    }
    // The first picture sets the size that the later ones must match.
    if (out.frames.empty()) {
      out.width = width;
      out.height = height;
    } else if (width != out.width || height != out.height) {
      png_image_free(&image);
      unreadable(path, "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                           ", the first frame " + std::to_string(out.width) + " x " +
                           std::to_string(out.height) + "; every frame must have the same size");
    }
    SourceFrame frame;
    // libpng composes alpha over this colour when the output format has no alpha channel.
    const png_color black{0, 0, 0};
    if (paletted) {
      // Set before PNG_IMAGE_SIZE, which computes from the format: one byte a pixel here, three in
      // the RGB branch.
      image.format = PNG_FORMAT_RGB_COLORMAP;
      frame.pixels.resize(PNG_IMAGE_SIZE(image));
      // Room for 256 RGB entries. A shorter palette leaves the rest black: 16 colours fill the
      // first 48 bytes.
      std::array<std::uint8_t, 768> colours{};
      if (png_image_finish_read(&image, &black, frame.pixels.data(), 0, colours.data()) == 0)
        unreadable(path, std::string("the PNG is damaged or cut short: ") + image.message);
      frame.palette = colours;
    } else {
      image.format = PNG_FORMAT_RGB;
      std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
      if (png_image_finish_read(&image, &black, rgb.data(), 0, nullptr) == 0)
        unreadable(path, std::string("the PNG is damaged or cut short: ") + image.message);
      indexFrame(steady, rgb, width, height, frame, out.quantised);
    }
    out.frames.push_back(std::move(frame));
  }
  return out;
}
