/*
 * Turns an animated PNG into a list of indexed frames. The bytes are first split into a layout,
 * with every chunk checked, and only then is a picture decoded. Each frame is rebuilt as a small
 * PNG in memory, decoded by libpng to RGBA and drawn on one canvas that lasts for the whole run.
 * After each drawing the canvas is flattened over black and indexed, and then the frame's disposal
 * prepares it for the next one. Frames must therefore be handled in file order. Damage and
 * exceeded limits leave as a ToolError that names the file.
 */
#include "ApngSource.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "SteadyPalette.h"
#include "hostlib/GroupedDigits.h"
#include "writers/PngChunks.h"
#include "writers/ToolError.h"

namespace {

// The values are the file's own bytes, and frameControl relies on their order: anything above the
// last of each list is refused.
constexpr std::uint8_t kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2;
constexpr std::uint8_t kBlendSource = 0, kBlendOver = 1;

// One fcTL and the image data that follows it.
struct FrameControl {
  std::uint32_t width = 0, height = 0, left = 0, top = 0;
  std::uint32_t delayNum = 0, delayDen = 0;
  std::uint8_t dispose = kDisposeNone;
  std::uint8_t blend = kBlendSource;
  bool fromIdat = false;  // the default image is this frame
  // The frame's compressed data, joined from all its IDAT or fdAT chunks; readLayout lets no frame
  // through with this empty.
  std::vector<std::uint8_t> zlib;
};

struct ApngLayout {
  std::uint8_t header[13] = {};  // IHDR's data
  std::uint32_t width = 0, height = 0;
  // Unset when the file has no such chunk, which differs from a chunk of length 0: framePng writes
  // a chunk only when one was read.
  std::optional<std::vector<std::uint8_t>> plte, trns;
  std::uint32_t announcedFrames = 0;
  std::vector<FrameControl> frames;
};

std::uint32_t be32(const std::uint8_t* p) {
  // Each byte is widened before the shift, since a byte promoted to int could be shifted into the
  // sign bit. The bytes 00 00 01 00 give 256.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// Carries the file's name to the checks so that each message starts with it. Both throwing methods
// are noreturn, so code after a failed check may rely on what was checked.
class Refusal {
 public:
  explicit Refusal(std::string name) : name_(std::move(name)) {}
  [[noreturn]] void damaged(const std::string& why) const {
    throw ToolError(kExitUnreadable, name_ + ": the APNG is damaged or cut short: " + why);
  }
  [[noreturn]] void refuse(const std::string& why) const {
    throw ToolError(kExitUnreadable, name_ + ": " + why);
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

std::string typeName(const std::uint8_t* type) {
  std::string name;
  // Unprintable bytes become '?' to keep messages readable. No chunk name compared in readLayout
  // contains '?', so the replacement cannot cause a false match.
  for (int i = 0; i < 4; ++i)
    name += (type[i] >= 0x20 && type[i] < 0x7F) ? static_cast<char>(type[i]) : '?';
  return name;
}

// Reads the 26 bytes of an fcTL; the caller has checked that length. The first four are the
// sequence number, which the caller compares itself, so reading starts at offset 4.
FrameControl frameControl(const std::uint8_t* d, const ApngLayout& layout, const Refusal& at) {
  FrameControl f;
  f.width = be32(d + 4);
  f.height = be32(d + 8);
  f.left = be32(d + 12);
  f.top = be32(d + 16);
  f.delayNum = be16(d + 20);
  f.delayDen = be16(d + 22);
  f.dispose = d[24];
  f.blend = d[25];
  // The frame is not in the list yet, so its number, counted from 1, is the list's size plus one.
  const std::string which = "frame " + std::to_string(layout.frames.size() + 1);
  if (f.width == 0 || f.height == 0) at.damaged(which + " is empty");
  // Added in 64 bits, because a left of 4294967295 and a width of 2 would wrap to 1 in 32 bits and
  // pass. The drawing loops index the canvas without further checks and depend on this one.
  if (std::uint64_t{f.left} + f.width > layout.width ||
      std::uint64_t{f.top} + f.height > layout.height)
    at.damaged(which + " (" + std::to_string(f.width) + " x " + std::to_string(f.height) + " at " +
               std::to_string(f.left) + ", " + std::to_string(f.top) + ") reaches outside the " +
               std::to_string(layout.width) + " x " + std::to_string(layout.height) + " picture");
  if (f.dispose > kDisposePrevious) at.damaged(which + " has an unknown dispose_op");
  if (f.blend > kBlendOver) at.damaged(which + " has an unknown blend_op");
  return f;
}

// Every chunk's length is checked against what is left of the file and
// its CRC against its bytes before anything in it is read.
ApngLayout readLayout(const std::vector<std::uint8_t>& file, const Refusal& at,
                      const DecodeLimits& limits) {
  if (file.size() < 8 || std::memcmp(file.data(), png_chunks::kSignature, 8) != 0)
    at.refuse("not a PNG");
  ApngLayout layout;
  std::size_t pos = 8;
  std::uint32_t nextSequence = 0;
  bool sawHeader = false, sawEnd = false, sawIdat = false, idatEnded = false;
  while (!sawEnd) {
    if (file.size() == pos) at.damaged("the file ends before its IEND chunk");
    // A chunk takes at least 12 bytes: length, type and CRC, 4 each. This also keeps the
    // subtraction in the length check below from wrapping.
    if (file.size() - pos < 12) at.damaged("the file ends inside a chunk");
    const std::uint32_t length = be32(file.data() + pos);
    const std::uint8_t* type = file.data() + pos + 4;
    const std::string name = typeName(type);
    if (length > file.size() - pos - 12)
      at.damaged("the " + name + " chunk claims " + std::to_string(length) +
                 " bytes, more than the file has left");
    const std::uint8_t* data = type + 4;
    // The CRC covers the type and the data but not the length field, hence 4 bytes more than the
    // length, starting at the type.
    if (libdeflate_crc32(0, type, std::size_t{length} + 4) != be32(data + length))
      at.damaged("the " + name + " chunk's CRC is wrong");
    pos += std::size_t{length} + 12;

    // With IHDR first, the width and height are known before acTL and fcTL are measured against
    // them.
    if (!sawHeader && name != "IHDR") at.damaged("the file does not start with IHDR");
    const bool isIdat = name == "IDAT";
    // Any other chunk after an IDAT closes the run of IDATs, so a later IDAT is refused below.
    if (sawIdat && !isIdat) idatEnded = true;
    if (name == "IHDR") {
      if (sawHeader || length != 13) at.damaged("a wrong IHDR chunk");
      sawHeader = true;
      std::memcpy(layout.header, data, 13);
      layout.width = be32(data);
      layout.height = be32(data + 4);
      // The size is checked as soon as it is read, before any canvas or pixel buffer is allocated
      // from it.
      checkSourceSize(at.name(), layout.width, layout.height, 0, limits);
      if (std::uint64_t{layout.width} * layout.height > limits.picturePixels)
        at.refuse("the image of " + std::to_string(layout.width) + " x " +
                  std::to_string(layout.height) + " is too large (the limit is " +
                  groupedDigits(limits.picturePixels) + " pixels a picture)" +
                  limits.pictureAdvice);
    } else if (name == "PLTE" && !sawIdat) {
      layout.plte.emplace(data, data + length);
    } else if (name == "tRNS" && !sawIdat) {
      layout.trns.emplace(data, data + length);
    } else if (name == "acTL") {
      if (length != 8 || sawIdat) at.damaged("a wrong acTL chunk");
      layout.announcedFrames = be32(data);
      if (layout.announcedFrames == 0) at.refuse("the APNG holds no frame");
      if (layout.announcedFrames > kMaxApngFrames)
        at.refuse("the APNG holds " + std::to_string(layout.announcedFrames) +
                  " frames; a FLIC file holds at most 65535");
      // The whole run is priced from the header alone: 100 frames of 640 x 480 count as 30,720,000
      // pixels, even when the frames themselves cover less.
      const std::uint64_t pixels =
          std::uint64_t{layout.announcedFrames} * layout.width * layout.height;
      if (pixels > limits.totalPixels)
        at.refuse("the run would decode " + std::to_string(layout.announcedFrames) + " frames of " +
                  std::to_string(layout.width) + " x " + std::to_string(layout.height) + " (" +
                  groupedDigits(pixels) + " pixels), past its limit of " +
                  groupedDigits(limits.totalPixels) + limits.totalAdvice);
    } else if (name == "fcTL" || name == "fdAT") {
      if (length < 4 || (name == "fcTL" && length != 26)) at.damaged("a wrong " + name + " chunk");
      // fcTL and fdAT share one count from 0. A file with fcTL, IDAT, fcTL, fdAT carries 0, 1 and
      // 2, as IDAT has no number.
      if (be32(data) != nextSequence++) at.damaged("the animation chunks are out of order");
      if (name == "fcTL") {
        if (layout.frames.size() == kMaxApngFrames)
          at.refuse("the APNG holds more than 65535 frames, the most a FLIC file holds");
        layout.frames.push_back(frameControl(data, layout, at));
        // An fcTL ahead of the IDAT makes the default image a frame of the animation.
        if (!sawIdat) layout.frames.back().fromIdat = true;
      } else {
        // A frame takes its data from IDAT or from fdAT, not both, so fdAT needs a later fcTL than
        // the one that claimed the IDAT.
        if (layout.frames.empty() || layout.frames.back().fromIdat)
          at.damaged("image data comes before its fcTL chunk");
        // Skips the 4-byte sequence number; what follows is plain compressed data, as in an IDAT.
        layout.frames.back().zlib.insert(layout.frames.back().zlib.end(), data + 4, data + length);
      }
    } else if (isIdat) {
      if (idatEnded) at.damaged("the IDAT chunks are not together");
      sawIdat = true;
      // If no fcTL has come yet, the default image is not part of the animation and its data is
      // dropped.
      if (!layout.frames.empty()) {
        FrameControl& first = layout.frames.front();
        if (first.left != 0 || first.top != 0 || first.width != layout.width ||
            first.height != layout.height)
          at.damaged("the first frame is not the whole picture");
        first.zlib.insert(first.zlib.end(), data, data + length);
      }
    } else if (name == "IEND") {
      sawEnd = true;
    } else if ((type[0] & 0x20) == 0) {
      // A clear 0x20 bit, a capital first letter, marks a chunk a reader may not ignore. Unknown
      // chunks with a small first letter are passed over. A PLTE after the IDAT also ends up here.
      at.refuse("the PNG has a critical chunk " + name + " that flic encode does not know");
    }
  }
  if (!sawIdat) at.damaged("the file has no IDAT chunk");
  if (layout.announcedFrames == 0) at.refuse("not an animated PNG (no acTL chunk)");
  // These checks wait for IEND because the frames and their data are complete only then.
  if (layout.frames.size() != layout.announcedFrames)
    at.damaged("acTL announces " + std::to_string(layout.announcedFrames) +
               " frames, the file has " + std::to_string(layout.frames.size()));
  for (std::size_t k = 0; k < layout.frames.size(); ++k)
    if (layout.frames[k].zlib.empty())
      at.damaged("frame " + std::to_string(k + 1) + " has no image data");
  return layout;
}

// One frame as a PNG stream of its own: the header with the frame's size,
// the shared palette and transparency, its data as IDAT chunks.
std::vector<std::uint8_t> framePng(const ApngLayout& layout, const FrameControl& f) {
  std::vector<std::uint8_t> png(png_chunks::kSignature, png_chunks::kSignature + 8);
  const auto append = [&png](const std::vector<std::uint8_t>& chunk) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  };
  std::vector<std::uint8_t> header;
  png_chunks::put32(header, f.width);
  png_chunks::put32(header, f.height);
  // Bit depth, colour type, compression, filter and interlace are the file's own for every frame;
  // only the size differs.
  header.insert(header.end(), layout.header + 8, layout.header + 13);
  append(png_chunks::chunk("IHDR", header));
  if (layout.plte) append(png_chunks::chunk("PLTE", *layout.plte));
  if (layout.trns) append(png_chunks::chunk("tRNS", *layout.trns));
  // A chunk holds at most 2^31 - 1 bytes.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // Long data is cut into pieces of 1 GiB, so 2.5 GiB becomes three chunks. The decoder reads
  // consecutive IDATs as one stream.
  for (std::size_t at = 0; at < f.zlib.size(); at += kPiece)
    append(png_chunks::chunk("IDAT", f.zlib.data() + at, std::min(kPiece, f.zlib.size() - at)));
  append(png_chunks::chunk("IEND", nullptr, 0));
  return png;
}

// The frame's pixels as RGBA, width x height x 4 bytes.
std::vector<std::uint8_t> decodeFrame(const ApngLayout& layout, const FrameControl& f,
                                      std::size_t number, const Refusal& at) {
  const std::vector<std::uint8_t> png = framePng(layout, f);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const std::string which = "frame " + std::to_string(number) + ": ";
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0)
    at.damaged(which + image.message);
  // Set between the two libpng calls: PNG_IMAGE_SIZE computes the buffer from it, and the second
  // call converts any colour type to it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0)
    at.damaged(which + image.message);
  return rgba;
}

// Straight-alpha "over", in 8 bits as the format's own description does it.
void blendOver(std::uint8_t* dst, const std::uint8_t* src) {
  const std::uint32_t sa = src[3];
  // Opaque and fully transparent pixels need no arithmetic. Past both tests sa is at least 1, so
  // the divisor below cannot be 0.
  if (sa == 255) {
    std::memcpy(dst, src, 4);
    return;
  }
  if (sa == 0) return;
  // Weights are scaled by 255. Source 200 with alpha 128 over an opaque 100 gives u = 32640, v =
  // 32385 and all = 65025: the colour is 9766500 / 65025 = 150 and the alpha 255.
  const std::uint32_t u = sa * 255;
  const std::uint32_t v = (255 - sa) * dst[3];
  const std::uint32_t all = u + v;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * u + dst[c] * v) / all);
  dst[3] = static_cast<std::uint8_t>(all / 255);
}

void clearRect(std::vector<std::uint8_t>& canvas, std::uint32_t width, const FrameControl& f) {
  for (std::uint32_t y = 0; y < f.height; ++y)
    std::memset(canvas.data() + 4 * ((std::size_t{f.top} + y) * width + f.left), 0,
                std::size_t{f.width} * 4);
}

FrameDuration delayOf(const FrameControl& f) {
  // Tested before the denominator, so 0/0 also shows for 1/10 s. A delay of 5/0 is passed on as
  // 5/100.
  if (f.delayNum == 0) return FrameDuration{1, 10};  // "as fast as it can": no FLIC time is 0
  return reducedDuration(f.delayNum, f.delayDen == 0 ? 100 : f.delayDen);
}

}  // namespace

bool isAnimatedPng(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  bool animated = false;
  std::uint8_t head[8];
  // Steps over the signature without comparing it; readLayout does that. Each further read takes a
  // chunk's length and type.
  if (std::fread(head, 1, 8, in) == 8) {
    while (std::fread(head, 1, 8, in) == 8) {
      const std::uint32_t length = be32(head);
      if (std::memcmp(head + 4, "acTL", 4) == 0) animated = true;
      if (animated || std::memcmp(head + 4, "IDAT", 4) == 0) break;
      // Skips the data and the 4-byte CRC: after an IHDR of 13 bytes that is 17, which lands on
      // the next chunk's length.
      if (std::fseek(in, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
    }
  }
  std::fclose(in);
  return animated;
}

SourceFrames readApngBytes(const std::vector<std::uint8_t>& file, const std::string& name,
                           const DecodeLimits& limits) {
  const Refusal at(name);
  const ApngLayout layout = readLayout(file, at, limits);
  const std::uint32_t width = layout.width;
  const std::size_t n = std::size_t{width} * layout.height;

  SourceFrames out;
  out.width = width;
  out.height = layout.height;
  out.timed = true;
  // One palette object serves all frames, passed to indexFrame in playing order.
  SteadyPalette steady;
  std::vector<std::uint8_t> canvas(4 * n, 0);  // transparent black
  std::vector<std::uint8_t> saved, rgb(3 * n);
  for (std::size_t k = 0; k < layout.frames.size(); ++k) {
    const FrameControl& f = layout.frames[k];
    checkSourceSize(name, width, layout.height, out.frames.size(), limits);
    const std::vector<std::uint8_t> pixels = decodeFrame(layout, f, k + 1, at);
    // The first frame's "previous" is the empty canvas.
    const std::uint8_t dispose =
        k == 0 && f.dispose == kDisposePrevious ? kDisposeBackground : f.dispose;
    // Copied before the frame is drawn, as the swap at the end of the loop brings this state back.
    if (dispose == kDisposePrevious) saved = canvas;
    for (std::uint32_t y = 0; y < f.height; ++y) {
      std::uint8_t* dst = canvas.data() + 4 * ((std::size_t{f.top} + y) * width + f.left);
      const std::uint8_t* src = pixels.data() + 4 * std::size_t{y} * f.width;
      if (f.blend == kBlendSource) {
        std::memcpy(dst, src, std::size_t{f.width} * 4);
      } else {
        for (std::uint32_t x = 0; x < f.width; ++x) blendOver(dst + 4 * x, src + 4 * x);
      }
    }
    // Shown over black: a FLIC has no transparency.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        rgb[3 * i + c] =
            static_cast<std::uint8_t>((canvas[4 * i + c] * canvas[4 * i + 3] + 127) / 255);
    SourceFrame frame;
    frame.shows = delayOf(f);
    indexFrame(steady, rgb, width, layout.height, frame, out.quantised);
    out.frames.push_back(std::move(frame));

    // Disposal comes after the flattening, so the frame is stored as shown and only the next one
    // sees the cleared or restored canvas.
    if (dispose == kDisposeBackground) clearRect(canvas, width, f);
    if (dispose == kDisposePrevious) canvas.swap(saved);
  }
  return out;
}

SourceFrames readApng(const std::string& path, const DecodeLimits& limits) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw ToolError(kExitUnreadable, path + ": cannot open it");
  std::vector<std::uint8_t> file;
  std::uint8_t block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) != 0) {
    // Checked before the block is added, so the bytes held never pass kMaxSourceBytes. The file is
    // closed by hand before the throw.
    if (file.size() + got > kMaxSourceBytes) {
      std::fclose(in);
      throw ToolError(kExitUnreadable, path + ": the APNG is larger than 4 GiB");
    }
    file.insert(file.end(), block, block + got);
  }
  std::fclose(in);
  return readApngBytes(file, path, limits);
}
