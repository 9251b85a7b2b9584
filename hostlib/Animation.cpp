#include "hostlib/Animation.h"

#include "hostlib/FileStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

Animation::Animation(const ModuleLoader& module, const std::string& path)
    : Animation(module, std::make_unique<FileStream>(path), path) {}

Animation::Animation(const ModuleLoader& module, std::unique_ptr<HostStream> input,
                     const std::string& name)
    : filePath(name), session(std::move(input)) {
  const ReaderSession::Opened opened = session.open(module.newAnalyzer());
  switch (opened) {
    case ReaderSession::Opened::noAnalyzer:
      throw AnimationRefused(opened, "the reader module made no analyzer");
    case ReaderSession::Opened::notFlic:
      checkStream();
      throw AnimationRefused(opened, filePath +
                                         ": not a FLIC file (the reader module does not "
                                         "recognise it)");
    case ReaderSession::Opened::noReader:
      throw AnimationRefused(opened, filePath + ": the reader module made no reader");
    case ReaderSession::Opened::refused:
      checkStream();
      throw AnimationRefused(opened, filePath +
                                         ": the reader module cannot open it (the file header is "
                                         "incomplete, or the image is too large)");
    case ReaderSession::Opened::ok:
      break;
  }
  frame1At = lastDecodeStart();
  checkStream();
  unanswered(session.readInfo(about));
  unanswered(session.readStamp(about));
  frame1Decoded = session.firstFrameDecoded(about.frames);
  checkStream();
}

void Animation::unanswered(const char* name) const {
  if (name != nullptr)
    throw ToolError(kExitUnreadable,
                    filePath + ": the reader module does not answer the " + name + " attribute");
}

void Animation::checkStream() const {
  const std::string& error = session.stream().readError();
  if (!error.empty()) throw ToolError(kExitUnreadable, filePath + ": read error: " + error);
}

bool Animation::step() {
  const std::int32_t now = session.step(about.frames);
  checkStream();
  if (now <= 0) return false;
  held = static_cast<std::uint32_t>(now);
  return true;
}

bool Animation::selectStamp() { return session.selectStamp(); }

void Animation::selectImage() { session.selectImage(about.width); }

void Animation::read(Picture& picture) {
  std::uint32_t refusedRow = 0;
  switch (session.read(picture, UINT64_MAX, refusedRow)) {
    case ReaderSession::PictureRead::noWidth:
      unanswered("width");
      break;
    case ReaderSession::PictureRead::noHeight:
      unanswered("height");
      break;
    case ReaderSession::PictureRead::noColourMap:
      throw ToolError(kExitUnreadable, filePath + ": the reader module gives no colour map");
    case ReaderSession::PictureRead::rowRefused:
      throw ToolError(kExitUnreadable,
                      filePath + ": the reader module refuses row " + std::to_string(refusedRow));
    case ReaderSession::PictureRead::tooLarge:  // no bound asked for
    case ReaderSession::PictureRead::ok:
      break;
  }
}
