#include "wic/FlicFrames.h"

#include <wincodec.h>

#include "module/ModuleExports.h"
#include "wic/ComStreamSource.h"

namespace {

// WIC's code for a reason of the playback policy.
HRESULT codeFor(const PlaybackStatus& why) {
  switch (why.reason) {
    case PlaybackReason::none:
      return S_OK;
    case PlaybackReason::notFlic:
      return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case PlaybackReason::openRefused:
    case PlaybackReason::emptyImage:
    case PlaybackReason::noFrames:
      return WINCODEC_ERR_BADHEADER;
    case PlaybackReason::noAnalyzer:
    case PlaybackReason::noReader:
      return E_OUTOFMEMORY;  // the module makes its objects unless memory is short
    case PlaybackReason::readError:
      return WINCODEC_ERR_STREAMREAD;
    case PlaybackReason::imageTooLarge:
    case PlaybackReason::stampTooLarge:
    case PlaybackReason::runTooLarge:
      return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    case PlaybackReason::unanswered:
    case PlaybackReason::noColourMap:
    case PlaybackReason::rowRefused:
      return WINCODEC_ERR_INTERNALERROR;  // the module's fault, not the file's
    case PlaybackReason::endsBeforeFrame:
      return WINCODEC_ERR_FRAMEMISSING;
    case PlaybackReason::endsInsideFrame:
    case PlaybackReason::frameDamaged:
      return WINCODEC_ERR_BADIMAGE;
  }
  return WINCODEC_ERR_INTERNALERROR;
}

// The codec's bounds: one picture of kMaxPixels at most, refused before
// anything is decoded. A WIC program asks for frames for as long as it
// shows the file, and each call decodes at most the frames up to the one
// asked for, so a run has no bound.
DecodeLimits codecLimits() {
  DecodeLimits limits;
  limits.picturePixels = FlicFrames::kMaxPixels;
  limits.totalPixels = DecodeLimits::kUnlimited;
  return limits;
}

}  // namespace

FlicFrames::~FlicFrames() {
  playback.reset();  // its reader closes the stream source first
  if (stream != nullptr) stream->Release();
}

HRESULT FlicFrames::open(IStream* from) {
  if (!ComStreamSource::sizeOf(from, size)) return WINCODEC_ERR_STREAMREAD;
  from->AddRef();
  stream = from;
  if (const HRESULT opened = reopen(); FAILED(opened)) return opened;
  about = playback->info();
  // The header's refusals refuse the file; frame 1's are kept for frame(0).
  const PlaybackStatus plays = playback->playable();
  if (!plays.ok() && !plays.atFrame()) return codeFor(plays);

  if (about.hasStamp && about.stampWidth != 0 && about.stampHeight != 0 &&
      playback->selectStamp()) {
    auto picture = std::make_shared<Picture>();
    if (playback->read(*picture).ok() && picture->width == about.stampWidth &&
        picture->height == about.stampHeight)
      stampPicture = std::move(picture);
    playback->selectImage();
  }
  if (!playback->stream().readError().empty()) return WINCODEC_ERR_STREAMREAD;

  if (!plays.ok()) {
    block(plays.frame, codeFor(plays));
    return S_OK;
  }
  held = playback->frameNumber();
  // A frame 1 cut short is the stop: it is served alone.
  if (const PlaybackStatus& stop = playback->stopped(); !stop.ok()) block(held + 1, codeFor(stop));
  return S_OK;
}

HRESULT FlicFrames::reopen() {
  playback.reset();
  held = 0;
  playback =
      std::make_unique<Playback>(std::make_unique<ComStreamSource>(stream, size), codecLimits());
  return codeFor(playback->open(newVornFileAnalyzer()));
}

HRESULT FlicFrames::frame(std::uint32_t index, std::shared_ptr<const Picture>& out) {
  if (index >= about.frames) return WINCODEC_ERR_FRAMEMISSING;
  for (const Kept& kept : recent) {
    if (kept.index == index && kept.picture) {
      out = kept.picture;
      return S_OK;
    }
  }
  const std::uint32_t number = index + 1;
  if (blockedFrame != 0 && number >= blockedFrame) return blockedBy;
  if (const HRESULT reached = stepTo(number); FAILED(reached)) return reached;
  if (const HRESULT read = readHeld(out); FAILED(read)) return read;
  remember(index, out);
  return S_OK;
}

HRESULT FlicFrames::stepTo(std::uint32_t number) {
  if (held == 0 || number < held) {
    // The reader walks forward only: back to frame 1 through a new one.
    if (const HRESULT opened = reopen(); FAILED(opened)) return opened;
    // It played from frame 1 before.
    if (const PlaybackStatus plays = playback->playable(); !plays.ok()) return codeFor(plays);
    held = playback->frameNumber();
  }
  while (held < number) {
    const PlaybackStatus now = playback->step();
    HRESULT failure = codeFor(now);
    if (SUCCEEDED(failure) && playback->frameNumber() != held + 1)
      failure = WINCODEC_ERR_INTERNALERROR;
    if (FAILED(failure)) {
      block(held + 1, failure);
      held = 0;  // what the reader holds now is no frame to serve
      return failure;
    }
    held = playback->frameNumber();
  }
  return S_OK;
}

void FlicFrames::block(std::uint32_t number, HRESULT why) {
  blockedFrame = number;
  blockedBy = why;
}

HRESULT FlicFrames::readHeld(std::shared_ptr<const Picture>& out) {
  auto picture = std::make_shared<Picture>();
  if (!playback->read(*picture).ok() || picture->width != about.width ||
      picture->height != about.height)
    return WINCODEC_ERR_INTERNALERROR;
  out = std::move(picture);
  return S_OK;
}

void FlicFrames::remember(std::uint32_t index, const std::shared_ptr<const Picture>& picture) {
  recent[nextSlot] = Kept{index, picture};
  nextSlot = (nextSlot + 1) % recent.size();
}

HRESULT FlicFrames::stamp(std::shared_ptr<const Picture>& out) const {
  if (!stampPicture) return WINCODEC_ERR_CODECNOTHUMBNAIL;
  out = stampPicture;
  return S_OK;
}
