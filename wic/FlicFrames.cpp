#include "wic/FlicFrames.h"

#include <wincodec.h>

#include "module/ModuleExports.h"
#include "wic/ComStreamSource.h"

namespace {

// Why the last decode does not give a whole frame, or S_OK.
HRESULT cutFailure(HostStream::Cut cut) {
  switch (cut) {
    case HostStream::Cut::beforeFrame:
      return WINCODEC_ERR_FRAMEMISSING;
    case HostStream::Cut::insideFrame:
      return WINCODEC_ERR_BADIMAGE;
    case HostStream::Cut::none:
      break;
  }
  return S_OK;
}

}  // namespace

FlicFrames::~FlicFrames() {
  session.reset();  // its reader closes the stream source first
  if (stream != nullptr) stream->Release();
}

HRESULT FlicFrames::open(IStream* from) {
  if (!ComStreamSource::sizeOf(from, size)) return WINCODEC_ERR_STREAMREAD;
  from->AddRef();
  stream = from;
  if (const HRESULT started = startSession(source); FAILED(started)) return started;

  const HostStream::Cut openCut = session->lastCut();
  if (session->readInfo(about) != nullptr) return WINCODEC_ERR_INTERNALERROR;
  if (about.width == 0 || about.height == 0 || about.frames == 0) return WINCODEC_ERR_BADHEADER;
  if (std::uint64_t{about.width} * about.height > kMaxPixels)
    return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

  if (session->readStamp(about) != nullptr) return WINCODEC_ERR_INTERNALERROR;
  if (about.hasStamp && about.stampWidth != 0 && about.stampHeight != 0 && session->selectStamp()) {
    auto picture = std::make_shared<Picture>();
    std::uint32_t refusedRow = 0;
    if (session->read(*picture, kMaxPixels, refusedRow) == ReaderSession::PictureRead::ok &&
        picture->width == about.stampWidth && picture->height == about.stampHeight)
      stampPicture = std::move(picture);
    session->selectImage(about.width);
  }

  if (const HRESULT cut = cutFailure(openCut); FAILED(cut)) {
    blockedFrame = 1;
    blockedBy = cut;
  } else if (!session->firstFrameDecoded(about.frames)) {
    blockedFrame = 1;
    blockedBy = WINCODEC_ERR_BADIMAGE;
  } else {
    held = 1;
  }
  if (source->failed()) return WINCODEC_ERR_STREAMREAD;
  return S_OK;
}

HRESULT FlicFrames::startSession(ComStreamSource*& made) {
  session.reset();
  held = 0;
  auto input = std::make_unique<ComStreamSource>(stream, size);
  made = input.get();
  session = std::make_unique<ReaderSession>(std::move(input));
  const ReaderSession::Opened opened = session->open(newVornFileAnalyzer());
  if (made->failed()) return WINCODEC_ERR_STREAMREAD;
  switch (opened) {
    case ReaderSession::Opened::ok:
      return S_OK;
    case ReaderSession::Opened::notFlic:
      return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case ReaderSession::Opened::refused:
      return WINCODEC_ERR_BADHEADER;
    case ReaderSession::Opened::noAnalyzer:
    case ReaderSession::Opened::noReader:
      break;
  }
  return E_OUTOFMEMORY;  // the module makes its objects unless memory is short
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
    if (const HRESULT started = startSession(source); FAILED(started)) return started;
    if (cutFailure(session->lastCut()) != S_OK || !session->firstFrameDecoded(about.frames))
      return WINCODEC_ERR_BADIMAGE;  // it opened whole before
    held = 1;
  }
  while (held < number) {
    const std::int32_t now = session->step(about.frames);
    HRESULT failure = S_OK;
    // The end of the file first: a frame it cuts is refused by the reader
    // too, and is told as missing or cut, not as damaged.
    if (source->failed())
      failure = WINCODEC_ERR_STREAMREAD;
    else if (const HRESULT cut = cutFailure(session->lastCut()); FAILED(cut))
      failure = cut;
    else if (now <= 0)
      failure = WINCODEC_ERR_BADIMAGE;
    else if (static_cast<std::uint32_t>(now) != held + 1)
      failure = WINCODEC_ERR_INTERNALERROR;
    if (FAILED(failure)) {
      blockedFrame = held + 1;
      blockedBy = failure;
      held = 0;  // what the reader holds now is no frame to serve
      return failure;
    }
    held = static_cast<std::uint32_t>(now);
  }
  return S_OK;
}

HRESULT FlicFrames::readHeld(std::shared_ptr<const Picture>& out) {
  auto picture = std::make_shared<Picture>();
  std::uint32_t refusedRow = 0;
  if (session->read(*picture, kMaxPixels, refusedRow) != ReaderSession::PictureRead::ok ||
      picture->width != about.width || picture->height != about.height)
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
