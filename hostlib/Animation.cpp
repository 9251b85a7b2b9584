/*
 * Plays one animation through the reader module and turns refusals, unanswered attributes and
 * stream errors into exceptions that the tool can report. The constructor checks the sizes from
 * the header against the limits before it opens the file whole, and fills the attributes that the
 * other methods rely on. From then on a running count of decoded pixels is charged on each step of
 * a file with more than one frame and held against the total limit. Selecting the stamp or the
 * image decides what the next read delivers and how its errors are worded.
 */
#include "hostlib/Animation.h"

#include "hostlib/FileStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

// The product is taken in 64 bits: 70000 x 70000 is 4900000000, which 32 bits cannot hold.
std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
         groupedDigits(std::uint64_t{width} * height) + ")";
}

}  // namespace

Animation::Animation(const ModuleLoader& module, const std::string& path,
                     const DecodeLimits& limits)
    : Animation(module, std::make_unique<FileStream>(path), path, limits) {}

Animation::Animation(const ModuleLoader& module, std::unique_ptr<HostStream> input,
                     const std::string& name, const DecodeLimits& limits)
    : filePath(name), session(std::move(input)), bounds(limits) {
  // The header's sizes are checked before the reader decodes frame 1.
  refuse(session.openHeader(module.newAnalyzer()));
  // Comes before the attributes are used, so that a failed read is reported as such and not as a
  // strange size.
  checkStream();
  unanswered(session.readInfo(about));
  if (imagePixels() > bounds.picturePixels)
    throw LimitExceeded(LimitExceeded::Kind::image, filePath + ": the image of " +
                                                        sizeText(about.width, about.height) +
                                                        " is too large" + pictureLimitText());
  // Frame 1 alone may pass the total limit, which is reported as a run of one frame.
  if (imagePixels() > bounds.totalPixels) throwTotal(1);
  refuse(session.openWhole());
  frame1At = lastDecodeStart();
  checkStream();
  // Asked again now that the file is open whole; the first answers served the limit checks.
  unanswered(session.readInfo(about));
  unanswered(session.readStamp(about));
  frame1Decoded = session.firstFrameDecoded(about.frames);
  // Frame 1 is charged to the total here, whatever firstFrameDecoded answered.
  decoded = imagePixels();
  checkStream();
}

// Returns only for ok. Where the file's content could be blamed, the stream is checked first, so a
// read error is not reported as a bad format.
void Animation::refuse(ReaderSession::Opened opened) const {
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
}

// Always throws. framesInRun counts from the start of the run, frames already decoded included.
void Animation::throwTotal(std::uint64_t framesInRun) const {
  // At most 2^32 frames of fewer than 2^32 pixels: the product fits.
  throw LimitExceeded(
      LimitExceeded::Kind::total,
      filePath + ": the run would decode " + std::to_string(framesInRun) +
          (framesInRun == 1 ? " frame" : " frames") + " of " + std::to_string(about.width) + " x " +
          std::to_string(about.height) + " (" + groupedDigits(framesInRun * imagePixels()) +
          " pixels), past its limit of " + groupedDigits(bounds.totalPixels) + bounds.totalAdvice);
}

std::string Animation::pictureLimitText() const {
  return " (the limit is " + groupedDigits(bounds.picturePixels) + " pixels a picture)" +
         bounds.pictureAdvice;
}

// Takes the name of the attribute that got no answer, or null when none is missing.
void Animation::unanswered(const char* name) const {
  if (name != nullptr)
    throw ToolError(kExitUnreadable,
                    filePath + ": the reader module does not answer the " + name + " attribute");
}

// A stream read answers only a byte count, so to the module a failure can look like the end of the
// data; the error kept by the stream tells them apart.
void Animation::checkStream() const {
  const std::string& error = session.stream().readError();
  if (!error.empty()) throw ToolError(kExitUnreadable, filePath + ": read error: " + error);
}

// Lets a caller refuse a long run before its first step; it charges nothing itself.
void Animation::expectSteps(std::uint64_t steps) const {
  // Also keeps the division below from dividing by zero.
  if (about.frames <= 1 || imagePixels() == 0) return;
  // With a limit of 100 pixels, an image of 32 and frame 1 decoded, room is 68 / 32 = 2; asking
  // for 3 steps reports a run of 4 frames.
  const std::uint64_t room = (bounds.totalPixels - decoded) / imagePixels();
  if (steps > room) throwTotal(decoded / imagePixels() + steps);
}

// Answers false when the module gives no further frame; held then keeps the last frame reached.
bool Animation::step() {
  // A still decodes nothing on a step.
  if (about.frames > 1 && imagePixels() > bounds.totalPixels - decoded)
    throwTotal(decoded / imagePixels() + 1);
  // Charged before the module decodes, so a step that then fails still counts. The check above
  // keeps the sum within the limit, and so the subtraction there from wrapping.
  if (about.frames > 1) decoded += imagePixels();
  const std::int32_t now = session.step(about.frames);
  // Must precede the test of now, or a read error would pass for the end of the run.
  checkStream();
  if (now <= 0) return false;
  held = static_cast<std::uint32_t>(now);
  return true;
}

bool Animation::selectStamp() {
  stampSelected = session.selectStamp();
  return stampSelected;
}

// Clears the flag too, or a later size error would speak of the postage stamp.
void Animation::selectImage() {
  session.selectImage(about.width);
  stampSelected = false;
}

void Animation::read(Picture& picture) {
  std::uint32_t refusedRow = 0;
  switch (session.read(picture, bounds.picturePixels, refusedRow)) {
    // The name passed is not null, so unanswered throws and the break is not reached.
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
    case ReaderSession::PictureRead::tooLarge:
      // One picture limit serves both stamp and image; the flag picks the kind and the wording.
      throw LimitExceeded(stampSelected ? LimitExceeded::Kind::stamp : LimitExceeded::Kind::image,
                          filePath + ": the " + (stampSelected ? "postage stamp" : "image") +
                              " of " + sizeText(picture.width, picture.height) + " is too large" +
                              pictureLimitText());
    case ReaderSession::PictureRead::ok:
      break;
  }
}
