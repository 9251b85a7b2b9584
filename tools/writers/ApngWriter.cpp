#include "ApngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PngChunks.h"
#include "WriteError.h"
#include "hostlib/Picture.h"

using png_chunks::put16;
using png_chunks::put32;

namespace {

// libdeflate's level 9: on the 640x480 benchmark file 3 % smaller than 6
// for twice the processor time; 12 is 6 % smaller again for ten times.
constexpr int kCompressionLevel = 9;

// The shared table's key for the clear entry: above every 24-bit colour.
constexpr std::uint32_t kClearEntry = 0x1000000;

}  // namespace

std::pair<std::uint16_t, std::uint16_t> ApngWriter::delayFields(const FrameDuration& duration,
                                                                std::uint64_t frames) {
  const FrameDuration total = reducedDuration(duration.num * frames, duration.den);
  if (total.num <= 0xFFFF && total.den <= 0xFFFF)
    return {static_cast<std::uint16_t>(total.num), static_cast<std::uint16_t>(total.den)};
  // Not exact: the finest of ms, cs or s that holds the time.
  for (const std::uint64_t den : {1000u, 100u, 1u}) {
    const double ticks = std::round(total.seconds() * static_cast<double>(den));
    if (ticks <= 0xFFFF)
      return {static_cast<std::uint16_t>(ticks), static_cast<std::uint16_t>(den)};
  }
  return {0xFFFF, 1};
}

ApngWriter::ApngWriter(const std::string& path, const OutputSettings& outputSettings,
                       Colours colours)
    : output(path),
      settings(outputSettings),
      mode(colours),
      pipeline(std::make_unique<EncodePipeline<ApngEncodedFrame>>(
          [this](ApngEncodedFrame& frame) { take(frame); })) {
  if (settings.width == 0 || settings.height == 0 || settings.width > 0x7FFFFFFF ||
      settings.height > 0x7FFFFFFF)
    throw writeError(path, "a PNG cannot hold " + std::to_string(settings.width) + " x " +
                               std::to_string(settings.height));
  std::vector<std::uint8_t> head(png_chunks::kSignature, png_chunks::kSignature + 8);
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, settings.width);
  put32(ihdr, settings.height);
  ihdr.push_back(8);  // bit depth
  const bool key = settings.transparent.has_value();
  ihdr.push_back(mode == Colours::shared ? 3 : key ? 6 : 2);  // palette, RGBA or RGB
  ihdr.push_back(0);                                          // deflate
  ihdr.push_back(0);                                          // adaptive filtering
  ihdr.push_back(0);                                          // not interlaced
  const auto ihdrChunk = png_chunks::chunk("IHDR", ihdr);
  head.insert(head.end(), ihdrChunk.begin(), ihdrChunk.end());
  if (settings.aspect) {
    // Pixels per unit: a pixel x wide and y tall has y of them per unit
    // across and x down; unit 0 = aspect only.
    std::vector<std::uint8_t> phys;
    put32(phys, settings.aspect->y);
    put32(phys, settings.aspect->x);
    phys.push_back(0);
    const auto physChunk = png_chunks::chunk("pHYs", phys);
    head.insert(head.end(), physChunk.begin(), physChunk.end());
  }
  writeBytes(head);
  animationControlAt = std::ftell(output.stream());
  writeBytes(animationControl());  // frame count patched in finish()
  if (mode == Colours::shared) {
    paletteAt = std::ftell(output.stream());
    writeBytes(paletteChunk());  // colours patched in finish()
    if (key) {
      sharedIndex.emplace(kClearEntry, 0);
      sharedPalette.assign(3, 0);
      const std::uint8_t clear[1] = {0};  // entry 0 clear, the others opaque
      writeBytes(png_chunks::chunk("tRNS", clear, 1));
    }
  }
}

std::vector<std::uint8_t> ApngWriter::animationControl() const {
  std::vector<std::uint8_t> data;
  put32(data, images == 0 ? 1 : images);
  put32(data, settings.plays);  // 0: for ever
  return png_chunks::chunk("acTL", data);
}

std::vector<std::uint8_t> ApngWriter::paletteChunk() const {
  std::vector<std::uint8_t> data(768, 0);  // always 256 entries: the space is kept
  std::copy(sharedPalette.begin(), sharedPalette.end(), data.begin());
  return png_chunks::chunk("PLTE", data);
}

void ApngWriter::writeBytes(const std::vector<std::uint8_t>& bytes) {
  output.write(bytes.data(), bytes.size());
}

void ApngWriter::toCanvas(const Picture& picture, ApngCanvas& canvas) {
  canvas.width = picture.width;
  canvas.height = picture.height;
  if (mode == Colours::rgb && settings.transparent) {
    canvas.bytesPerPixel = 4;
    canvas.pixels.resize(picture.indices.size() * 4);
    std::uint8_t* out = canvas.pixels.data();
    for (const std::uint8_t index : picture.indices) {
      const bool clear = index == *settings.transparent;
      const std::uint8_t* rgb = picture.palette.data() + 3 * index;
      *out++ = clear ? 0 : rgb[0];
      *out++ = clear ? 0 : rgb[1];
      *out++ = clear ? 0 : rgb[2];
      *out++ = clear ? 0 : 255;
    }
    return;
  }
  if (mode == Colours::rgb) {
    canvas.bytesPerPixel = 3;
    picture.toRgb(canvas.pixels);
    return;
  }
  canvas.bytesPerPixel = 1;
  if (!lutValid || lutPalette != picture.palette) {
    lut.fill(-1);
    if (settings.transparent) lut[*settings.transparent] = 0;  // the clear entry
    lutPalette = picture.palette;
    lutValid = true;
  }
  canvas.pixels.resize(picture.indices.size());
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    const std::uint8_t index = picture.indices[i];
    if (lut[index] < 0) {
      const std::uint8_t* rgb = picture.palette.data() + 3 * index;
      const std::uint32_t key =
          (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
      auto found = sharedIndex.find(key);
      if (found == sharedIndex.end()) {
        if (sharedIndex.size() == 256) throw ApngPaletteOverflow();
        found = sharedIndex.emplace(key, static_cast<std::uint8_t>(sharedIndex.size())).first;
        sharedPalette.insert(sharedPalette.end(), rgb, rgb + 3);
      }
      lut[index] = found->second;
    }
    canvas.pixels[i] = static_cast<std::uint8_t>(lut[index]);
  }
}

void ApngWriter::add(const Picture& picture) {
  checkFrameSize(output.path(), picture, settings.width, settings.height);
  auto canvas = std::make_shared<ApngCanvas>();
  toCanvas(picture, *canvas);
  std::shared_ptr<const ApngCanvas> current = std::move(canvas);
  // Against the frame before, whether or not it changed anything: an
  // unchanged frame equals the one shown.
  pipeline->submit([before = previous, current] {
    return encodeApngFrame(before.get(), *current, kCompressionLevel);
  });
  previous = std::move(current);
}

void ApngWriter::take(ApngEncodedFrame& frame) {
  if (frame.unchanged) {
    ++pendingFrames;
    return;
  }
  if (pendingFrames != 0) writePending();
  pending = std::move(frame);
  pendingFrames = 1;
}

void ApngWriter::writePending() {
  std::vector<std::uint8_t> control;
  put32(control, sequence++);
  put32(control, pending.width);
  put32(control, pending.height);
  put32(control, pending.left);
  put32(control, pending.top);
  const auto [num, den] = delayFields(settings.frame, pendingFrames);
  put16(control, num);
  put16(control, den);
  control.push_back(0);  // dispose: leave the frame as it is
  control.push_back(0);  // blend: the rectangle replaces what was there
  writeBytes(png_chunks::chunk("fcTL", control));
  if (images == 0) {
    writeBytes(png_chunks::chunk("IDAT", pending.zlib));
  } else {
    std::vector<std::uint8_t> data;
    data.reserve(pending.zlib.size() + 4);
    put32(data, sequence++);
    data.insert(data.end(), pending.zlib.begin(), pending.zlib.end());
    writeBytes(png_chunks::chunk("fdAT", data));
  }
  ++images;
  pending = ApngEncodedFrame{};
  pendingFrames = 0;
}

void ApngWriter::finish() {
  if (!previous) throw writeError(output.path(), "no frame");
  pipeline->finish();
  if (pendingFrames != 0) writePending();
  writeBytes(png_chunks::chunk("IEND", nullptr, 0));
  std::FILE* file = output.stream();
  if (std::fseek(file, animationControlAt, SEEK_SET) != 0)
    output.writeFailed();  // the seek flushes: a write error
  writeBytes(animationControl());
  if (mode == Colours::shared) {
    if (std::fseek(file, paletteAt, SEEK_SET) != 0)
      output.writeFailed();  // the seek flushes: a write error
    writeBytes(paletteChunk());
  }
  output.commit();
}
