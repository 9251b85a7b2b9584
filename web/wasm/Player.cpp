#include "web/wasm/Player.h"

#include <cstdlib>

#include "hostlib/ByteStream.h"
#include "hostlib/PixelAspect.h"
#include "module/ModuleExports.h"

namespace {

// Whether a block of size bytes can be had now: a failed allocation in a
// build without exceptions aborts the whole instance.
bool canAllocate(std::size_t size) {
  void* block = std::malloc(size);
  std::free(block);
  return block != nullptr;
}

OpenStatus statusOf(ReaderSession::Opened opened) {
  switch (opened) {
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
  return OpenStatus::ok;
}

}  // namespace

bool Player::fits(std::uint64_t pixels) const {
  const std::uint64_t image = std::uint64_t{about.width} * about.height;
  const std::uint64_t held = fileBytes + kReservedBytes + kBytesPerPixel * image;
  return pixels <= kMaxPixels && held <= kMemoryBytes &&
         kBytesPerPixel * pixels <= kMemoryBytes - held;
}

OpenStatus Player::open() {
  fileBytes = pending.size();
  session = std::make_unique<ReaderSession>(std::make_unique<ByteStream>(std::move(pending)));
  // The header's sizes first, from a reader that decodes no frame.
  OpenStatus status = statusOf(session->openHeader(newVornFileAnalyzer()));
  if (status != OpenStatus::ok) return status;
  if (session->readInfo(facts) != nullptr) return OpenStatus::moduleFault;
  const std::uint64_t pixels = std::uint64_t{facts.width} * facts.height;
  about.width = facts.width;
  about.height = facts.height;
  if (pixels > kMaxPixels || !fits(0)) return OpenStatus::tooLarge;
  status = statusOf(session->openWhole());
  if (status != OpenStatus::ok) return status;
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

  if (session->readStamp(facts) != nullptr) return OpenStatus::moduleFault;
  about.stampWidth = facts.stampWidth;
  about.stampHeight = facts.stampHeight;
  // A stamp is sized by its own header: one the memory cannot hold beside
  // the image is not offered.
  about.hasStamp = facts.hasStamp && facts.stampWidth != 0 && facts.stampHeight != 0 &&
                           fits(std::uint64_t{facts.stampWidth} * facts.stampHeight)
                       ? 1
                       : 0;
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
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // The indices and the RGBA to come.
  if (out.indices.size() != pixels && !canAllocate(pixels * 5)) return false;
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
