// flic thumbnail: the picture a file manager shows for a FLIC file, as the
// thumbnailer entry asks for it: an RGB PNG at most SIZE pixels on its
// longer side, in the shape the file shows on screen (its pixel aspect
// applied). The postage stamp when the file has one at least that large,
// else frame 1. Never enlarged beyond the picture's own size.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "convert/Animation.h"
#include "convert/Conversion.h"
#include "convert/InputFile.h"
#include "convert/LimitOptions.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/Picture.h"
#include "hostlib/PixelAspect.h"
#include "writers/OutputFile.h"
#include "writers/PngEncoder.h"
#include "writers/ToolError.h"

namespace {

constexpr std::uint32_t kDefaultSize = 128;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The picture's shape on screen fitted into size x size, never more than
// the picture is across or down once its pixels are made square.
Size thumbnailSize(const Picture& picture, const std::optional<PixelAspect>& pixel,
                   std::uint32_t size) {
  const PixelAspect p = pixel.value_or(PixelAspect{});
  // Square pixels: the axis of the longer pixel side is stretched.
  double wide = picture.width;
  double tall = picture.height;
  if (p.x > p.y)
    wide = wide * p.x / p.y;
  else
    tall = tall * p.y / p.x;
  const double scale = std::min(1.0, size / std::max(wide, tall));
  const auto rounded = [](double v) { return std::max(1u, static_cast<std::uint32_t>(v + 0.5)); };
  return {rounded(wide * scale), rounded(tall * scale)};
}

// Each output pixel is the mean of the source pixels it covers (the nearest
// one when an axis is enlarged).
std::vector<std::uint8_t> resampled(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                    std::uint32_t height, Size to) {
  std::vector<std::uint8_t> out(std::size_t{to.width} * to.height * 3);
  const auto span = [](std::uint32_t d, std::uint32_t from, std::uint32_t target,
                       std::uint32_t& first, std::uint32_t& end) {
    first = static_cast<std::uint32_t>(std::uint64_t{d} * from / target);
    end = static_cast<std::uint32_t>(std::uint64_t{d + 1} * from / target);
    end = std::clamp(end, first + 1, from);
  };
  for (std::uint32_t dy = 0; dy < to.height; ++dy) {
    std::uint32_t y0 = 0, y1 = 0;
    span(dy, height, to.height, y0, y1);
    for (std::uint32_t dx = 0; dx < to.width; ++dx) {
      std::uint32_t x0 = 0, x1 = 0;
      span(dx, width, to.width, x0, x1);
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
          for (std::size_t c = 0; c < 3; ++c) sum[c] += rgb[(std::size_t{y} * width + x) * 3 + c];
      const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
      std::uint8_t* pixel = out.data() + (std::size_t{dy} * to.width + dx) * 3;
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace

int runThumbnail(const ThumbnailOptions& options, const ModuleLoader& module) {
  requireOperands(options, 2, 2, "FILE and OUT.png");
  const std::string& out = options.operands[1];
  if (out == "-" && isatty(STDOUT_FILENO) != 0)
    throw UsageError("will not write a PNG to a terminal; redirect standard output");
  const std::uint32_t size = options.size.value_or(kDefaultSize);
  Animation animation(module, openInput(options.operands[0], module),
                      inputName(options.operands[0]), decodeLimitsOf(options));
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  const std::uint32_t longerStampSide = std::max(about.stampWidth, about.stampHeight);
  // The stamp is the writer's own small picture: taken when it is no
  // smaller than asked for.
  if (about.hasStamp && about.stampWidth != 0 && about.stampHeight != 0 && longerStampSide >= size)
    animation.selectStamp();
  Picture picture;
  animation.read(picture);
  std::vector<std::uint8_t> rgb;
  picture.toRgb(rgb);
  const Size to = thumbnailSize(picture, pixelAspectOf(about.aspectX, about.aspectY), size);
  const std::vector<std::uint8_t> thumbnail = resampled(rgb, picture.width, picture.height, to);

  OutputFile output(out);
  PngEncoder encoder(output.stream(), output.path(), to.width, to.height, nullptr);
  for (std::uint32_t y = 0; y < to.height; ++y)
    encoder.writeRow(thumbnail.data() + std::size_t{y} * to.width * 3);
  encoder.end();
  output.commit();
  return kExitOk;
}
