#include "web/wasm/Player.h"

#include "hostlib/ByteStream.h"
#include "hostlib/PixelAspect.h"
#include "module/ModuleExports.h"

OpenStatus Player::open() {
  session = std::make_unique<ReaderSession>(std::make_unique<ByteStream>(std::move(pending)));
  switch (session->open(newVornFileAnalyzer())) {
    case ReaderSession::Opened::notFlic:
      return OpenStatus::notFlic;
    case ReaderSession::Opened::refused:
      return OpenStatus::cannotOpen;
    case ReaderSession::Opened::noAnalyzer:
    case ReaderSession::Opened::noReader:
      return OpenStatus::moduleFault;
    case ReaderSession::Opened::ok:
      break;
  }
  const HostStream::Cut openCut = session->lastCut();
  frame1Cut = openCut != HostStream::Cut::none;

  if (session->readInfo(facts) != nullptr) return OpenStatus::moduleFault;
  about.width = facts.width;
  about.height = facts.height;
  about.bits = facts.bits;
  about.frames = facts.frames;
  about.delayMs = facts.delayMs;
  about.aspectX = facts.aspectX;
  about.aspectY = facts.aspectY;
  const PixelAspect pixel = pixelAspectOf(facts.aspectX, facts.aspectY).value_or(PixelAspect{});
  about.pixelWidth = pixel.x;
  about.pixelHeight = pixel.y;
  // FLC delays are 32-bit milliseconds and FLI ticks saturate there too,
  // so the reduced fraction fits 32 bits.
  about.durationNum = static_cast<std::uint32_t>(facts.duration.num);
  about.durationDen = static_cast<std::uint32_t>(facts.duration.den);

  if (about.width == 0 || about.height == 0) return OpenStatus::emptyImage;
  if (about.frames == 0) return OpenStatus::noFrames;
  // As flic: told before, not as, a damaged frame 1 (the reader cannot tell them apart).
  if (openCut == HostStream::Cut::beforeFrame) return OpenStatus::endsBeforeFrame1;
  if (std::uint64_t{about.width} * about.height > kMaxPixels) return OpenStatus::tooLarge;

  if (session->readStamp(facts) != nullptr) return OpenStatus::moduleFault;
  about.stampWidth = facts.stampWidth;
  about.stampHeight = facts.stampHeight;
  about.hasStamp = facts.hasStamp && facts.stampWidth != 0 && facts.stampHeight != 0 ? 1 : 0;
  about.frame = 1;
  if (!session->firstFrameDecoded(about.frames)) return OpenStatus::firstFrameDamaged;
  playable = true;
  return OpenStatus::ok;
}

std::uint32_t Player::step() {
  if (!playable || frame1Cut) return 0;
  const std::int32_t now = session->step(about.frames);
  if (now <= 0 || session->lastCut() != HostStream::Cut::none) return 0;
  about.frame = static_cast<std::uint32_t>(now);
  return about.frame;
}

const std::uint8_t* Player::imageRgba() {
  if (!playable || !readPicture(picture, about.width, about.height)) return nullptr;
  return toRgba(picture, rgba);
}

const std::uint8_t* Player::stampRgba() {
  if (!playable || about.hasStamp == 0 || !session->selectStamp()) return nullptr;
  Picture stamp;
  const bool read = readPicture(stamp, about.stampWidth, about.stampHeight);
  session->selectImage(about.width);
  return read ? toRgba(stamp, stampPixels) : nullptr;
}

bool Player::readPicture(Picture& out, std::uint32_t width, std::uint32_t height) const {
  std::uint32_t refusedRow = 0;
  return session->read(out, kMaxPixels, refusedRow) == ReaderSession::PictureRead::ok &&
         out.width == width && out.height == height;
}

const std::uint8_t* Player::toRgba(const Picture& from, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(from.width) * from.height * 4);
  ColourTable table;
  table.load(from.palette);
  table.convertRgba(from.indices.data(), from.indices.size(), out.data());
  return out.data();
}
