/*
 * Turns the answers of one ReaderSession into PlaybackStatus values, and those values into
 * sentences. open() goes first: it fills about, frame1 and halt, which playable(), expectSteps()
 * and step() then judge by. Two pieces of state run through the rest: halt, which keeps the first
 * frame stop met, and decoded, the pixels charged since opening, which is weighed against
 * bounds.totalPixels before a frame is decoded. The session's answers do not say that a read
 * failed, so streamStatus() is asked after the calls that read the file.
 */
#include "hostlib/PlaybackPolicy.h"

#include "hostlib/GroupedDigits.h"

namespace {

// The product is widened to 64 bits first: 70000 x 70000 is 4,900,000,000, more than 32 bits hold.
std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
         groupedDigits(std::uint64_t{width} * height) + ")";
}

std::string frameName(std::uint32_t frame) {
  return frame == kRingFrame ? "the ring frame" : "frame " + std::to_string(frame);
}

PlaybackStatus reasonOnly(PlaybackReason reason) {
  PlaybackStatus status;
  status.reason = reason;
  return status;
}

PlaybackStatus unanswered(const char* name) {
  PlaybackStatus status = reasonOnly(PlaybackReason::unanswered);
  status.detail = name;
  return status;
}

}  // namespace

// The one table of words. A text with figures starts with its reason's
// words wherever the sentence allows, so that the two read alike.
const char* playbackWords(PlaybackReason reason) {
  switch (reason) {
    case PlaybackReason::none:
      return "no error";
    case PlaybackReason::noAnalyzer:
      return "the reader module made no analyzer";
    case PlaybackReason::notFlic:
      return "not a FLIC file";
    case PlaybackReason::noReader:
      return "the reader module made no reader";
    case PlaybackReason::openRefused:
      return "the file header is incomplete, or the image is too large";
    case PlaybackReason::unanswered:
      return "the reader module leaves an attribute unanswered";
    case PlaybackReason::noColourMap:
      return "the reader module gives no colour map";
    case PlaybackReason::rowRefused:
      return "the reader module refuses a row";
    case PlaybackReason::readError:
      return "read error";
    case PlaybackReason::imageTooLarge:
    case PlaybackReason::stampTooLarge:
      return "the image is larger than the decoder's limits";
    case PlaybackReason::runTooLarge:
      return "the run would decode more pixels than its limit";
    case PlaybackReason::emptyImage:
      return "the image is empty";
    case PlaybackReason::noFrames:
      return "the file header gives 0 frames";
    case PlaybackReason::endsBeforeFrame:
      return "the file ends before a frame";
    case PlaybackReason::endsInsideFrame:
      return "the file ends inside a frame";
    case PlaybackReason::frameDamaged:
      return "a frame is damaged";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that checks
  // enum switches can point at a reason added without words.
  return "unknown reason";
}

// Reasons that carry figures or a detail build their own sentence here; the others leave the
// switch and get the plain words of the table.
std::string playbackText(const PlaybackStatus& s) {
  const char* words = playbackWords(s.reason);
  switch (s.reason) {
    case PlaybackReason::notFlic:
      return std::string(words) + " (the reader module does not recognise it)";
    case PlaybackReason::openRefused:
      return std::string("the reader module cannot open it (") + words + ")";
    case PlaybackReason::unanswered:
      return "the reader module does not answer the " + s.detail + " attribute";
    case PlaybackReason::rowRefused:
      return "the reader module refuses row " + std::to_string(s.frame);
    case PlaybackReason::readError:
      return std::string(words) + ": " + s.detail;
    // Both reasons share one sentence and differ only in the noun. The detail is appended with no
    // separator, so a host's advice has to bring its own leading space or punctuation; the same
    // holds for runTooLarge.
    case PlaybackReason::imageTooLarge:
    case PlaybackReason::stampTooLarge:
      return std::string("the ") +
             (s.reason == PlaybackReason::stampTooLarge ? "postage stamp" : "image") + " of " +
             sizeText(s.width, s.height) + " is too large (the limit is " + groupedDigits(s.limit) +
             " pixels a picture)" + s.detail;
    case PlaybackReason::runTooLarge:
      // At most 2^32 frames of fewer than 2^32 pixels: the product fits.
      return "the run would decode " + std::to_string(s.count) +
             (s.count == 1 ? " frame" : " frames") + " of " + std::to_string(s.width) + " x " +
             std::to_string(s.height) + " (" +
             groupedDigits(s.count * (std::uint64_t{s.width} * s.height)) +
             " pixels), past its limit of " + groupedDigits(s.limit) + s.detail;
    // A header of 0 x 200 reads "the image is empty (0 x 200 in the file header)".
    case PlaybackReason::emptyImage:
      return std::string(words) + " (" + std::to_string(s.width) + " x " +
             std::to_string(s.height) + " in the file header)";
    case PlaybackReason::endsBeforeFrame:
      return "the file ends before " + frameName(s.frame);
    case PlaybackReason::endsInsideFrame:
      return "the file ends inside " + frameName(s.frame);
    case PlaybackReason::frameDamaged:
      return frameName(s.frame) + " is damaged";
    case PlaybackReason::none:
    case PlaybackReason::noAnalyzer:
    case PlaybackReason::noReader:
    case PlaybackReason::noColourMap:
    case PlaybackReason::noFrames:
      break;
  }
  return words;
}

// The cut is looked at before refused, since a frame the file cuts short may well be refused too:
// frame 7 with insideFrame gives "the file ends inside frame 7" whether refused or not, and only
// with no cut does a refusal give "frame 7 is damaged".
PlaybackStatus frameStop(std::uint32_t frame, HostStream::Cut cut, bool refused) {
  PlaybackStatus status;
  switch (cut) {
    case HostStream::Cut::beforeFrame:
      status.reason = PlaybackReason::endsBeforeFrame;
      break;
    case HostStream::Cut::insideFrame:
      status.reason = PlaybackReason::endsInsideFrame;
      break;
    case HostStream::Cut::none:
      if (!refused) return status;
      status.reason = PlaybackReason::frameDamaged;
      break;
  }
  status.frame = frame;
  return status;
}

Playback::Playback(std::unique_ptr<HostStream> input, const DecodeLimits& limits)
    : session(std::move(input)), bounds(limits) {}

// An empty error text stands for no failure, so the default status (reason none) is the answer
// then.
PlaybackStatus Playback::streamStatus() const {
  const std::string& error = session.stream().readError();
  if (error.empty()) return {};
  PlaybackStatus status = reasonOnly(PlaybackReason::readError);
  status.detail = error;
  return status;
}

// An ok here says only that the module opened the file. A read error met on the way does not show
// in it, so open() asks streamStatus() again after each ok.
PlaybackStatus Playback::opening(ReaderSession::Opened opened) const {
  switch (opened) {
    case ReaderSession::Opened::ok:
      return {};
    case ReaderSession::Opened::noAnalyzer:
      return reasonOnly(PlaybackReason::noAnalyzer);
    case ReaderSession::Opened::noReader:
      return reasonOnly(PlaybackReason::noReader);
    case ReaderSession::Opened::notFlic:
    case ReaderSession::Opened::refused:
      // A read that failed is why the module turned the file down.
      if (PlaybackStatus failed = streamStatus(); !failed.ok()) return failed;
      break;
  }
  return reasonOnly(opened == ReaderSession::Opened::notFlic ? PlaybackReason::notFlic
                                                             : PlaybackReason::openRefused);
}

PlaybackStatus Playback::sizeStatus(PlaybackReason reason, std::uint32_t width,
                                    std::uint32_t height) const {
  PlaybackStatus status = reasonOnly(reason);
  status.width = width;
  status.height = height;
  status.limit = bounds.picturePixels;
  status.detail = bounds.pictureAdvice;
  return status;
}

// framesInRun counts from opening, frames already decoded included, not just those still to come.
PlaybackStatus Playback::runStatus(std::uint64_t framesInRun) const {
  PlaybackStatus status = reasonOnly(PlaybackReason::runTooLarge);
  status.width = about.width;
  status.height = about.height;
  status.count = framesInRun;
  status.limit = bounds.totalPixels;
  status.detail = bounds.totalAdvice;
  return status;
}

PlaybackStatus Playback::open(VornFileAnalyzer* made) {
  // The header's sizes are checked before the reader decodes frame 1.
  if (PlaybackStatus s = opening(session.openHeader(made)); !s.ok()) return s;
  if (PlaybackStatus s = streamStatus(); !s.ok()) return s;
  if (const char* name = session.readInfo(about)) return unanswered(name);
  if (imagePixels() > bounds.picturePixels)
    return sizeStatus(PlaybackReason::imageTooLarge, about.width, about.height);
  // Frame 1 alone would break the run limit. This check also keeps decoded, set to one picture
  // below, from exceeding totalPixels; step() and expectSteps() subtract the two as unsigned
  // numbers, which would wrap otherwise.
  if (imagePixels() > bounds.totalPixels) return runStatus(1);

  if (PlaybackStatus s = opening(session.openWhole()); !s.ok()) return s;
  // Taken now because the next step() sets a new mark, after which the stream tells of that step's
  // seek instead.
  frame1At = lastDecodeStart();
  if (PlaybackStatus s = streamStatus(); !s.ok()) return s;
  // openWhole() has put a new reader in place of the header's, so the attributes are asked again.
  // readStamp() and firstFrameDecoded() below need the width and the frame count from it.
  if (const char* name = session.readInfo(about)) return unanswered(name);
  if (const char* name = session.readStamp(about)) return unanswered(name);
  frame1Decoded = session.firstFrameDecoded(about.frames);
  // Frame 1 is charged to the run even if it turned out damaged.
  decoded = imagePixels();
  if (PlaybackStatus s = streamStatus(); !s.ok()) return s;
  frame1 = frameStop(1, session.lastCut(), !frame1Decoded);
  // A frame 1 that is cut or damaged stops step() from the start. open() still answers none, since
  // the file is open; playable() decides whether anything can be shown.
  halt = frame1;
  return {};
}

// The test for endsBeforeFrame cannot be left to frame1Decoded: for a file of one frame,
// firstFrameDecoded() answers true without asking the module, so only the cut tells that frame 1
// is not there.
PlaybackStatus Playback::playable() const {
  if (about.width == 0 || about.height == 0) {
    PlaybackStatus status = reasonOnly(PlaybackReason::emptyImage);
    status.width = about.width;
    status.height = about.height;
    return status;
  }
  if (about.frames == 0) return reasonOnly(PlaybackReason::noFrames);
  // A frame 1 the file ends inside, but that the reader decoded, stands as
  // far as the file goes; one it could not decode leaves no picture.
  if (frame1.reason == PlaybackReason::endsBeforeFrame || !frame1Decoded) return frame1;
  return {};
}

// With 320 x 200 pictures (64,000 pixels) and a limit of 1,000,000, opening leaves 936,000, room
// for 14 more frames. 15 steps are refused with a count of 16: the one decoded and the 15 asked
// for. The first test also keeps an empty picture from dividing by zero.
PlaybackStatus Playback::expectSteps(std::uint64_t steps) const {
  if (about.frames <= 1 || imagePixels() == 0) return {};
  const std::uint64_t room = (bounds.totalPixels - decoded) / imagePixels();
  return steps > room ? runStatus(decoded / imagePixels() + steps) : PlaybackStatus{};
}

PlaybackStatus Playback::step() {
  if (!halt.ok()) return halt;
  // A still decodes nothing on a step.
  const bool decodes = about.frames > 1;
  // Comparing with what is left, instead of adding first, cannot overflow. An empty picture never
  // passes this test, so the division is never by zero.
  if (decodes && imagePixels() > bounds.totalPixels - decoded)
    return runStatus(decoded / imagePixels() + 1);
  // Charged before the decode, so a frame that turns out damaged counts as well.
  if (decodes) decoded += imagePixels();
  // The number is worked out beforehand because a module that refuses a frame answers 0 or less,
  // which does not say which frame it was.
  const std::uint32_t due = nextFrameNumber();
  const std::int32_t now = session.step(about.frames);
  // Asked before the frame is judged, so that a failed read is not reported as a damaged frame or
  // an early end of the file.
  if (PlaybackStatus s = streamStatus(); !s.ok()) return s;
  halt = frameStop(due, session.lastCut(), now <= 0);
  // held moves only for a frame that stands whole; after a stop, frameNumber() still names the
  // last good frame, even if the module accepted the cut one.
  if (halt.ok()) held = static_cast<std::uint32_t>(now);
  return halt;
}

// stampSelected changes nothing in what is served; read() uses it to tell a stamp that is too
// large from an image.
bool Playback::selectStamp() {
  stampSelected = session.selectStamp();
  return stampSelected;
}

void Playback::selectImage() {
  session.selectImage(about.width);
  stampSelected = false;
}

PlaybackStatus Playback::read(Picture& picture) const {
  std::uint32_t refusedRow = 0;
  switch (session.read(picture, bounds.picturePixels, refusedRow)) {
    case ReaderSession::PictureRead::ok:
      return {};
    case ReaderSession::PictureRead::noWidth:
      return unanswered("width");
    case ReaderSession::PictureRead::noHeight:
      return unanswered("height");
    case ReaderSession::PictureRead::noColourMap:
      return reasonOnly(PlaybackReason::noColourMap);
    case ReaderSession::PictureRead::rowRefused: {
      PlaybackStatus status = reasonOnly(PlaybackReason::rowRefused);
      // The row number travels in the frame field, where playbackText() looks for it.
      status.frame = refusedRow;
      return status;
    }
    case ReaderSession::PictureRead::tooLarge:
      break;
  }
  // The session fills in the picture's width and height before it refuses the size, so they can be
  // quoted here.
  return sizeStatus(stampSelected ? PlaybackReason::stampTooLarge : PlaybackReason::imageTooLarge,
                    picture.width, picture.height);
}
