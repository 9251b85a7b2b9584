#include "web/wasm/Player.h"

#include <cstring>

#include "host/VornAttributeTags.h"
#include "module/ModuleExports.h"

namespace {

constexpr std::size_t kLongestText = 256;

}  // namespace

OpenStatus Player::open() {
  stream = std::make_unique<ByteStream>(std::move(pending));
  analyzer.reset(newVornFileAnalyzer());
  if (!analyzer) return OpenStatus::moduleFault;

  stream->rewind();
  if (analyzer->probe(stream.get(), analyzer->formatName()) != 2) return OpenStatus::notFlic;
  reader.reset(analyzer->newReader(stream.get()));
  if (!reader) return OpenStatus::moduleFault;
  stream->rewind();
  stream->markDecodeStart();
  if (reader->open(0) == 0) return OpenStatus::cannotOpen;
  const HostStream::Cut openCut = stream->cutSinceMark();
  frame1Cut = openCut != HostStream::Cut::none;

  if (!attribute(ImageWidth, about.width) || !attribute(ImageLength, about.height) ||
      !attribute(BitsPerSample, about.bits) || !attribute(FrameCount, about.frames) ||
      !attribute(FrameDelay, about.delayMs) || !attribute(AspectX, about.aspectX) ||
      !attribute(AspectY, about.aspectY))
    return OpenStatus::moduleFault;
  VornCell cell = 0;
  if (reader->getAttribute(Compression, &cell) != 0 && cell != 0) {
    const char* text = reinterpret_cast<const char*>(cell);
    compressionText.assign(text, strnlen(text, kLongestText));
  }
  const FrameDuration duration = frameDurationOf(about.delayMs, compressionText);
  // FLC delays are 32-bit milliseconds and FLI ticks saturate there too,
  // so the reduced fraction fits 32 bits.
  about.durationNum = static_cast<std::uint32_t>(duration.num);
  about.durationDen = static_cast<std::uint32_t>(duration.den);

  if (about.width == 0 || about.height == 0) return OpenStatus::emptyImage;
  if (about.frames == 0) return OpenStatus::noFrames;
  // As flic: told before, not as, a damaged frame 1 (the reader cannot tell them apart).
  if (openCut == HostStream::Cut::beforeFrame) return OpenStatus::endsBeforeFrame1;
  if (std::uint64_t{about.width} * about.height > kMaxPixels) return OpenStatus::tooLarge;

  if (selectStamp()) {
    if (!attribute(ImageWidth, about.stampWidth) || !attribute(ImageLength, about.stampHeight))
      return OpenStatus::moduleFault;
    selectImage();
    about.hasStamp = about.stampWidth != 0 && about.stampHeight != 0 ? 1 : 0;
  }
  // advance(0) decodes nothing and answers the frame held: 1 when frame 1
  // was decoded; otherwise the walk still stands before frame 1 and it
  // answers the frame count (which tells only in files of two frames or more).
  about.frame = 1;
  if (about.frames >= 2 && reader->advance(0) != 1) return OpenStatus::firstFrameDamaged;
  return OpenStatus::ok;
}

const char* Player::formatName() const {
  const char* name = analyzer ? analyzer->formatName() : nullptr;
  return name != nullptr ? name : "";
}

std::uint32_t Player::step() {
  if (!reader || frame1Cut) return 0;
  stream->markDecodeStart();
  const std::int32_t now = reader->advance(1);
  // A still picture decodes nothing on a step, whatever the stream shows.
  const bool cut = about.frames > 1 && stream->cutSinceMark() != HostStream::Cut::none;
  if (now <= 0 || cut) return 0;
  about.frame = static_cast<std::uint32_t>(now);
  return about.frame;
}

const std::uint8_t* Player::imageRgba() {
  if (!reader || !readPicture(picture)) return nullptr;
  if (!sized(picture, about.width, about.height)) return nullptr;
  return toRgba(picture, rgba);
}

const std::uint8_t* Player::stampRgba() {
  if (!reader || about.hasStamp == 0 || !selectStamp()) return nullptr;
  Picture stamp;
  const bool read = readPicture(stamp);
  selectImage();
  if (!read || !sized(stamp, about.stampWidth, about.stampHeight)) return nullptr;
  return toRgba(stamp, stampPixels);
}

bool Player::sized(const Picture& from, std::uint32_t width, std::uint32_t height) {
  return from.width == width && from.height == height;
}

bool Player::attribute(std::uint32_t tag, std::uint32_t& value) {
  VornCell cell = 0;
  if (reader->getAttribute(tag, &cell) == 0) return false;
  value = static_cast<std::uint32_t>(cell);
  return true;
}

bool Player::selectStamp() {
  const std::uint32_t stampWidth = 0;  // width 0 asks for the postage stamp
  return reader->requestAttribute(ImageWidth, &stampWidth) != 0;
}

void Player::selectImage() {
  const std::uint32_t imageWidth = about.width;
  reader->requestAttribute(ImageWidth, &imageWidth);
}

bool Player::readPicture(Picture& out) {
  if (!attribute(ImageWidth, out.width) || !attribute(ImageLength, out.height)) return false;
  if (std::uint64_t{out.width} * out.height > kMaxPixels) return false;
  VornCell cell = 0;
  if (reader->getAttribute(ColorMap, &cell) == 0 || cell == 0) return false;
  std::memcpy(out.palette.data(), reinterpret_cast<const std::uint8_t*>(cell), out.palette.size());
  out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.indices.data() + static_cast<std::size_t>(y) * out.width;
    if (reader->readRow(static_cast<std::int32_t>(y), row) == 0) return false;
  }
  return true;
}

const std::uint8_t* Player::toRgba(const Picture& from, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(from.width) * from.height * 4);
  std::uint8_t* to = out.data();
  for (const std::uint8_t index : from.indices) {
    const std::uint8_t* colour = from.palette.data() + 3 * index;
    *to++ = colour[0];
    *to++ = colour[1];
    *to++ = colour[2];
    *to++ = 255;
  }
  return out.data();
}
