#include "GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "OutputTiming.h"
#include "WriteError.h"

namespace {

constexpr std::uint32_t kShortestCs = 2;

int writeToFile(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(count), file));
}

ColorMapObject* makeColourMap(const std::array<std::uint8_t, 768>& palette) {
  GifColorType colours[256];
  for (std::size_t i = 0; i < 256; ++i) {
    colours[i].Red = palette[3 * i];
    colours[i].Green = palette[3 * i + 1];
    colours[i].Blue = palette[3 * i + 2];
  }
  return GifMakeMapObject(256, colours);
}

using Rectangle = GifWriter::Rectangle;

// The rectangle around the pixels whose colour differs between two frames.
Rectangle changedArea(const Picture& before, const Picture& after) {
  const std::uint32_t width = after.width;
  Rectangle area{width, after.height, 0, 0};
  const bool samePalette = before.palette == after.palette;
  const ColourIds ids(before.palette, after.palette);
  for (std::uint32_t y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.row(y);
    const std::uint8_t* b = after.row(y);
    if (samePalette && std::memcmp(a, b, width) == 0) continue;
    std::uint32_t first = 0;
    while (first < width && ids.same(a[first], b[first])) ++first;
    if (first == width) continue;
    std::uint32_t last = width - 1;
    while (ids.same(a[last], b[last])) --last;
    if (first < area.left) area.left = first;
    if (last + 1 > area.right) area.right = last + 1;
    if (y < area.top) area.top = y;
    area.bottom = y + 1;
  }
  if (area.right <= area.left) return Rectangle{0, 0, 0, 0};
  return area;
}

// With a key: whether every pixel shows as it did, clear where it was
// clear and of the same colour elsewhere.
bool showsTheSame(const Picture& before, const Picture& after, std::uint8_t key) {
  const ColourIds ids(before.palette, after.palette);
  for (std::size_t i = 0; i < after.indices.size(); ++i) {
    const std::uint8_t a = before.indices[i];
    const std::uint8_t b = after.indices[i];
    if ((a == key) != (b == key) || (a != key && !ids.same(a, b))) return false;
  }
  return true;
}

int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::vector<std::uint8_t>*>(gif->UserData)
      ->insert(static_cast<std::vector<std::uint8_t>*>(gif->UserData)->end(), bytes, bytes + count);
  return count;
}

}  // namespace

GifWriter::Image GifWriter::view(const Picture& picture, const Rectangle& area) {
  Image image;
  image.left = area.left;
  image.top = area.top;
  image.width = area.right - area.left;
  image.height = area.bottom - area.top;
  image.pixels = picture.row(area.top) + area.left;
  image.stride = picture.width;
  image.palette = picture.palette;
  return image;
}

// Gives the pixels of image that already show their colour an index that
// no changed pixel uses, and makes it transparent. False when no pixel is
// unchanged or every index is in use.
bool GifWriter::makeUnchangedTransparent(Image& image, const Picture& before,
                                         const Picture& after) {
  const ColourIds ids(before.palette, after.palette);
  std::array<bool, 256> used{};
  bool anySame = false;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* a = before.row(image.top + y) + image.left;
    const std::uint8_t* b = after.row(image.top + y) + image.left;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (ids.same(a[x], b[x]))
        anySame = true;
      else
        used[b[x]] = true;
    }
  }
  if (!anySame) return false;
  int free = -1;
  for (int i = 0; i < 256 && free < 0; ++i)
    if (!used[static_cast<std::size_t>(i)]) free = i;
  if (free < 0) return false;
  image.under = before.row(image.top) + image.left;
  image.ids = ids;
  image.transparent = free;
  return true;
}

std::uint32_t GifWriter::centiseconds(std::uint64_t first, std::uint64_t end,
                                      const FrameDuration& duration) {
  const std::uint64_t span = clockTicks(end, duration, 100) - clockTicks(first, duration, 100);
  return span > 0xFFFF ? 0xFFFFu : static_cast<std::uint32_t>(span);
}

GifWriter::GifWriter(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const FrameDuration& duration, std::uint8_t aspectByte, std::uint32_t plays,
                     std::optional<std::uint8_t> key)
    : output(path),
      screenWidth(width),
      screenHeight(height),
      frameDuration(duration),
      pixelAspect(aspectByte),
      playCount(plays),
      transparentKey(key),
      pipeline(
          std::make_unique<EncodePipeline<Encoded>>([this](Encoded& encoded) { write(encoded); })) {
  if (width > 0xFFFF || height > 0xFFFF || width == 0 || height == 0)
    throw writeError(path,
                     "a GIF cannot hold " + std::to_string(width) + " x " + std::to_string(height));
  int error = 0;
  gif = EGifOpen(output.stream(), writeToFile, &error);
  if (gif == nullptr) throw writeError(path, GifErrorString(error));
  EGifSetGifVersion(gif, true);
}

GifWriter::~GifWriter() {
  pipeline.reset();  // no job may still read the global map
  if (gif != nullptr) EGifCloseFile(gif, nullptr);
  if (globalMap != nullptr) GifFreeMapObject(globalMap);
}

void GifWriter::check(int result, const char* what) {
  if (result != GIF_ERROR) return;
  if (gif->Error == E_GIF_ERR_WRITE_FAILED) output.writeFailed();  // errno tells why
  throw writeError(output.path(), std::string(what) + ": " + GifErrorString(gif->Error));
}

void GifWriter::start(const Picture& first) {
  globalPalette = first.palette;
  globalMap = makeColourMap(globalPalette);
  gif->AspectByte = pixelAspect;
  check(EGifPutScreenDesc(gif, static_cast<int>(screenWidth), static_cast<int>(screenHeight), 8, 0,
                          globalMap),
        "screen");
  if (playCount == 1) return;  // without the loop block viewers play once
  // Sub-block 1: the repeats after the first play, 0 for ever.
  static const char kApplication[] = "NETSCAPE2.0";
  const std::uint32_t repeats = playCount == 0 ? 0 : playCount - 1;
  const unsigned char loop[] = {1, static_cast<unsigned char>(repeats & 0xFF),
                                static_cast<unsigned char>(repeats >> 8)};
  check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop");
  check(EGifPutExtensionBlock(gif, 11, kApplication), "loop");
  check(EGifPutExtensionBlock(gif, 3, loop), "loop");
  check(EGifPutExtensionTrailer(gif), "loop");
}

void GifWriter::add(const Picture& picture) {
  checkFrameSize(output.path(), picture, screenWidth, screenHeight);
  if (framesAdded == 0) start(picture);
  Rectangle area{0, 0, screenWidth, screenHeight};
  if (framesAdded != 0) {
    // With a key every image is the whole screen (see the head comment).
    if (!transparentKey)
      area = changedArea(*shown, picture);
    else if (showsTheSame(*shown, picture, *transparentKey))
      area = Rectangle{0, 0, 0, 0};
    if (area.empty()) {  // the same colours: the image before stays longer
      ++framesAdded;
      return;
    }
    if (centiseconds(lastImageFirst, framesAdded, frameDuration) < kShortestCs) {
      ++framesAdded;  // too soon for a viewer: the image before stays on
      ++mergedShort;
      return;
    }
  }
  lastImageFirst = framesAdded;
  // Copied only now: the job reads it on a worker, after the caller's
  // picture has moved on to the next frame.
  auto frame = std::make_shared<const Picture>(picture);
  pipeline->submit([this, before = shown, frame, area, first = framesAdded] {
    Encoded encoded = encodeSmallest(before.get(), *frame, area);
    encoded.firstFrame = first;
    return encoded;
  });
  shown = std::move(frame);
  ++framesAdded;
}

GifWriter::Encoded GifWriter::encodeSmallest(const Picture* before, const Picture& after,
                                             const Rectangle& area) const {
  Image changed = view(after, area);
  if (transparentKey) {
    changed.transparent = *transparentKey;
    return encode(changed);
  }
  Encoded best = encode(changed);
  if (before == nullptr) return best;
  const auto consider = [&best, this](const Image& image) {
    Encoded other = encode(image);
    if (other.bytes.size() < best.bytes.size()) best = std::move(other);
  };
  // The whole frame can only win when the changed rectangle is most of it.
  const std::uint64_t covered = std::uint64_t{area.right - area.left} * (area.bottom - area.top);
  const std::uint64_t screen = std::uint64_t{screenWidth} * screenHeight;
  if (covered != screen && covered * 100 >= screen * kWholeFrameShare)
    consider(view(after, Rectangle{0, 0, screenWidth, screenHeight}));
  if (makeUnchangedTransparent(changed, *before, after)) consider(changed);
  return best;
}

void GifWriter::write(Encoded& encoded) {
  if (hasPending) flush(encoded.firstFrame);
  pending = std::move(encoded);
  hasPending = true;
}

GifWriter::Encoded GifWriter::encode(const Image& image) const {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* scratch = EGifOpen(&bytes, appendBytes, &error);
  if (scratch == nullptr) throw writeError(output.path(), GifErrorString(error));
  bool ok = EGifPutScreenDesc(scratch, static_cast<int>(screenWidth),
                              static_cast<int>(screenHeight), 8, 0, globalMap) != GIF_ERROR;
  const std::size_t first = bytes.size();  // the image starts here

  ColorMapObject* local = nullptr;
  if (ok && image.palette != globalPalette) local = makeColourMap(image.palette);
  ok = ok && EGifPutImageDesc(scratch, static_cast<int>(image.left), static_cast<int>(image.top),
                              static_cast<int>(image.width), static_cast<int>(image.height), false,
                              local) != GIF_ERROR;
  if (local != nullptr) GifFreeMapObject(local);
  // EGifPutLine masks the line it is given in place, and the frame's rows
  // are read by other jobs at the same time: each row goes through a copy.
  std::vector<GifPixelType> line(image.width);
  const auto clear = static_cast<std::uint8_t>(image.transparent);
  for (std::uint32_t y = 0; ok && y < image.height; ++y) {
    const std::uint8_t* row = image.pixels + y * image.stride;
    if (image.under != nullptr) {  // the unchanged pixels become transparent
      const std::uint8_t* old = image.under + y * image.stride;
      for (std::uint32_t x = 0; x < image.width; ++x)
        line[x] = image.ids.same(old[x], row[x]) ? clear : row[x];
    } else {
      std::memcpy(line.data(), row, image.width);
    }
    ok = EGifPutLine(scratch, line.data(), static_cast<int>(image.width)) != GIF_ERROR;
  }
  // After the last row the image's data and its block terminator are out.
  const std::size_t end = bytes.size();
  const std::string reason = ok ? "" : GifErrorString(scratch->Error);
  EGifCloseFile(scratch, &error);
  if (!ok) throw writeError(output.path(), reason);
  Encoded encoded;
  encoded.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
  encoded.transparent = image.transparent;
  return encoded;
}

void GifWriter::flush(std::uint64_t endFrame) {
  const long at = std::ftell(output.stream());  // -1 on a pipe: no lengthening later
  lastDelayAt = at < 0 ? -1 : at + 4;           // 21 F9 04 flags, then the delay
  lastDelayCs = std::max(kShortestCs, centiseconds(pending.firstFrame, endFrame, frameDuration));
  GraphicsControlBlock control{};
  // With a key the next image is drawn on a clear screen.
  control.DisposalMode = transparentKey ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(lastDelayCs);
  control.TransparentColor = pending.transparent < 0 ? NO_TRANSPARENT_COLOR : pending.transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), "frame delay");
  // The image as encoded on its own: descriptor, colour table, LZW data.
  output.write(pending.bytes.data(), pending.bytes.size());
  hasPending = false;
  ++images;
}

void GifWriter::lengthenLastWritten(std::uint32_t centiseconds) {
  const std::uint32_t delay = std::min<std::uint32_t>(0xFFFF, lastDelayCs + centiseconds);
  const unsigned char bytes[2] = {static_cast<unsigned char>(delay & 0xFF),
                                  static_cast<unsigned char>(delay >> 8)};
  std::FILE* file = output.stream();
  const long end = std::ftell(file);
  if (std::fseek(file, lastDelayAt, SEEK_SET) != 0 || std::fwrite(bytes, 1, 2, file) != 2 ||
      std::fseek(file, end, SEEK_SET) != 0)
    output.writeFailed();
  lastDelayCs = delay;
}

void GifWriter::finish() {
  if (framesAdded == 0) throw writeError(output.path(), "no frame to write");
  pipeline->finish();
  const std::uint32_t lastSpan = centiseconds(pending.firstFrame, framesAdded, frameDuration);
  if (hasPending && lastSpan < kShortestCs && lastDelayAt >= 0) {
    // The last image would be too short: the image before shows on for
    // its time instead, so the total stays true.
    lengthenLastWritten(lastSpan);
    ++mergedShort;
    hasPending = false;
  }
  if (hasPending) flush(framesAdded);
  int error = 0;
  const int closed = EGifCloseFile(gif, &error);
  gif = nullptr;
  if (closed == GIF_ERROR) throw writeError(output.path(), GifErrorString(error));
  output.commit();
}
