// Answers to the host: attribute tags, the choice between the image and the
// postage stamp, and row copies of whichever is chosen.
#include <cstring>

#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"

namespace {

constexpr std::uint32_t kPaletteColour = 3;  // TIFF's palette-colour photometric
constexpr char kFlcCompression[] = "FLC PACKBITS";
constexpr char kFliCompression[] = "FLI PACKBITS";

VornCell addressCell(const void* address) { return reinterpret_cast<VornCell>(address); }

}  // namespace

const std::uint8_t* FlicImageReader::cubeColors() {
  if (cubePalette != nullptr) return cubePalette;
  std::uint8_t* colours = allocator.allocate(768);  // entries 216..255 stay 0
  if (colours == nullptr) return nullptr;
  std::uint8_t* out = colours;
  for (std::uint32_t r = 0; r < 6; ++r)
    for (std::uint32_t g = 0; g < 6; ++g)
      for (std::uint32_t b = 0; b < 6; ++b) {
        *out++ = static_cast<std::uint8_t>(256 * r / 6);
        *out++ = static_cast<std::uint8_t>(256 * g / 6);
        *out++ = static_cast<std::uint8_t>(256 * b / 6);
      }
  cubePalette = colours;
  return cubePalette;
}

std::int32_t VORN_CALL FlicImageReader::getAttribute(std::uint32_t tag, VornCell* out) {
  if (!opened) return 0;
  VornCell value = 0;
  switch (tag) {
    case ImageWidth:
      value = stampMode ? stamp.width : header.width;
      break;
    case ImageLength:
      value = stampMode ? stamp.height : header.height;
      break;
    case BitsPerSample:
      value = bitsPerPixel;
      break;
    case Compression:
      value = addressCell(header.isFlc ? kFlcCompression : kFliCompression);
      break;
    case PhotometricInterpretation:
      value = kPaletteColour;
      break;
    case ColorMap: {
      const std::uint8_t* colours = stampMode ? cubeColors() : palette;
      if (colours == nullptr) return 0;  // the six-cube could not be allocated
      value = addressCell(colours);
      break;
    }
    case AnimationFlag:
      value = 1;
      break;
    case FrameDelay:
      value = header.frameDelay;
      break;
    case FrameCount:
      value = header.frameCount;
      break;
    case AspectX:
      value = header.aspectX;
      break;
    case AspectY:
      value = header.aspectY;
      break;
    default:
      return 0;
  }
  *out = value;
  return 1;
}

// Only ImageWidth can be requested, and the width asked for chooses the
// picture: 0 asks for the stamp (granted when one was decoded), the image's
// width or more asks for the image (always granted); anything in between is
// refused. The choice follows the request, granted or not: from the image,
// only 0 with a stamp switches to it; from the stamp, any width below the
// image's keeps it, so only an image-wide request goes back.
std::int32_t VORN_CALL FlicImageReader::requestAttribute(std::uint32_t tag,
                                                         const std::uint32_t* value) {
  if (!opened || tag != ImageWidth) return 0;
  const std::uint32_t requested = *value;
  const bool hasStamp = stamp.pixels != nullptr;
  const std::int32_t granted = (requested == 0 && hasStamp) || requested >= header.width ? 1 : 0;
  if (stampMode) {
    stampMode = requested < header.width;
  } else {
    stampMode = requested == 0 && hasStamp;
  }
  return granted;
}

std::int32_t VORN_CALL FlicImageReader::readRow(std::int32_t row, void* destination) {
  if (!opened || row < 0) return 0;
  const auto y = static_cast<std::uint32_t>(row);
  const Raster picture =
      stampMode ? Raster{stamp.pixels, stamp.width, stamp.height} : imageRaster();
  if (!picture.hasRow(y)) return 0;  // outside the picture: nothing written
  if (picture.rowBytes != 0) std::memcpy(destination, picture.at(y, 0), picture.rowBytes);
  return 1;
}
