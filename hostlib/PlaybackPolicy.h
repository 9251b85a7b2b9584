// What every host does with a file, decided here once: whether it plays
// and why not, where and why playing stopped, and the words for each
// reason. It runs without exceptions (the browser build has none) and
// answers values; each host maps the reasons to its own vocabulary (flic's
// exit statuses, gdk-pixbuf's error codes, the C library's flic_error and
// flic_stop) and takes the words from playbackText and playbackWords.
//
// The rule every host keeps: a frame the file cuts short (frame 1
// included) is the stop, reported as the file ending inside frame N
// (endsInsideFrame); nothing after it is decoded, and the frames before it
// are what plays (a host that loops loops those). A file that ends before
// a frame, or a frame the reader refuses, stops there the same way. Frame
// 1 cut short has nothing before it: it is shown alone, as far as the file
// goes, and is the stop (flic says so with status 3, the C library marks
// it cut_short and gives the stop after it). A frame 1 the file cuts off
// inside its frame header leaves no picture at all, and no host plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostlib/DecodeLimits.h"
#include "hostlib/HeaderWords.h"
#include "hostlib/HostStream.h"
#include "hostlib/Picture.h"
#include "hostlib/ReaderSession.h"

enum class PlaybackReason : std::uint8_t {
  none,
  // The module, or the stream under it.
  noAnalyzer,   // the module made no analyzer
  notFlic,      // the analyzer does not recognise the file
  noReader,     // the analyzer made no reader
  openRefused,  // the reader cannot open it (header cut short, or no memory for the image)
  unanswered,   // an attribute the module does not answer (detail: its name)
  noColourMap,
  rowRefused,  // frame: the row refused
  readError,   // detail: the stream's words
  // The host's DecodeLimits.
  imageTooLarge,  // width x height over limit; detail: the host's advice
  stampTooLarge,
  runTooLarge,  // count frames of width x height over limit; detail: the advice
  // What the header gives.
  emptyImage,
  noFrames,
  // A frame (frame 0: the ring frame).
  endsBeforeFrame,
  endsInsideFrame,
  frameDamaged,
};

struct PlaybackStatus {
  PlaybackReason reason = PlaybackReason::none;
  std::uint32_t frame = 0;  // the frame (the row for rowRefused)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t count = 0;  // runTooLarge: the frames the run would decode
  std::uint64_t limit = 0;  // the limit a size passes
  std::string detail;

  bool ok() const { return reason == PlaybackReason::none; }
  // The file ends before or inside the frame, or the reader refuses it.
  bool atFrame() const {
    return reason == PlaybackReason::endsBeforeFrame || reason == PlaybackReason::endsInsideFrame ||
           reason == PlaybackReason::frameDamaged;
  }
};

// The frame number of the ring frame (the step from the last frame back to
// frame 1 of a looped file) in a frame reason.
constexpr std::uint32_t kRingFrame = 0;

// The words for a status, figures and all (the frame's number, the
// header's sizes, the limit and the host's advice). Hosts put the file's
// name before them and their own consequence after.
std::string playbackText(const PlaybackStatus& status);
// The words for a reason without figures, for texts that must not change
// (the C library's flic_strerror).
const char* playbackWords(PlaybackReason reason);
// The frame stop where a decode met the end of the file (cut) or the reader
// refused the frame (none, refused): none when it stands whole.
PlaybackStatus frameStop(std::uint32_t frame, HostStream::Cut cut, bool refused);

// One file played under the policy: the module's analyzer and reader over
// one stream, through ReaderSession.
class Playback {
 public:
  Playback(std::unique_ptr<HostStream> input, const DecodeLimits& limits);
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Probes the file with made (taken over; null when the module made no
  // analyzer) and opens it: first a reader over the file header alone, so
  // that an image over the picture limit (or a single frame over the run
  // limit) is refused before any frame is decoded, then a reader over the
  // whole file, which decodes frame 1. Answers none when the file is open
  // and info() holds the header's attributes, else why it could not be
  // opened, in this order: the module, a read error, an attribute
  // unanswered, the limits.
  PlaybackStatus open(VornFileAnalyzer* made);

  const AnimationInfo& info() const { return about; }
  // Whether the open file plays from frame 1: none, or, in this order,
  // emptyImage, noFrames, and frame 1's stop when nothing of frame 1
  // stands (the file ends before it or inside its frame header, or the
  // reader refuses it).
  PlaybackStatus playable() const;
  // How frame 1 stands: none when whole, else its stop.
  const PlaybackStatus& firstFrame() const { return frame1; }
  // The file cuts frame 1 short, and it stands as far as the file goes;
  // nothing follows it.
  bool firstFrameCut() const { return frame1.reason == PlaybackReason::endsInsideFrame; }

  // The number of the frame held now, 1 after opening.
  std::uint32_t frameNumber() const { return held; }
  // The number of the frame the next step brings: after the last, frame 1.
  std::uint32_t nextFrameNumber() const { return held >= about.frames ? 1 : held + 1; }
  // One frame on. none: the frame due stands whole and is held now. Else
  // runTooLarge (nothing decoded: the frame would take the pixels decoded
  // since opening past the run limit), readError, or the frame's stop (the
  // ring frame's, when the step from the last frame walked one), after
  // which every step answers the same stop and decodes nothing. A frame 1
  // cut short is such a stop from the start.
  PlaybackStatus step();
  // The stop met (by a step, or frame 1's), none while playing on.
  const PlaybackStatus& stopped() const { return halt; }
  // runTooLarge when the next `steps` steps would take the run past its
  // limit, for a host that knows how many frames it will decode.
  PlaybackStatus expectSteps(std::uint64_t steps) const;
  std::uint64_t pixelsDecoded() const { return decoded; }

  // Serves the postage stamp instead of the image; false when there is none.
  bool selectStamp();
  void selectImage();
  // Copies the selected picture and its palette: none, or unanswered,
  // noColourMap, rowRefused, imageTooLarge or stampTooLarge.
  PlaybackStatus read(Picture& picture) const;
  // The selected picture's palette and rows, for hosts with buffers of
  // their own (see ReaderSession).
  const std::uint8_t* colourMap() const { return session.colourMap(); }
  bool readRow(std::uint32_t y, std::uint8_t* destination) const {
    return session.readRow(y, destination);
  }
  bool attribute(std::uint32_t tag, std::uint32_t& value) const {
    return session.attribute(tag, value);
  }
  // The module's reader (see ReaderSession::moduleReader).
  VornImageReader* moduleReader() const { return session.moduleReader(); }

  // Where the last decode found its frame (the stream's first seek), and
  // where frame 1 stands: a step from the last frame that starts anywhere
  // but at frame 1 walks the ring frame. 0 when the decode made no seek.
  std::uint64_t lastDecodeStart() const {
    return session.stream().soughtSinceMark() ? session.stream().firstSeekSinceMark() : 0;
  }
  std::uint64_t frame1Start() const { return frame1At; }
  // The file's size in bytes, and the header words the module does not
  // answer (the size the writer gave, the ring flag).
  std::uint64_t fileSize() const { return session.stream().endOfFile(); }
  HeaderWords headerWords() const { return headerWordsOf(session.stream()); }
  // Reads and seeks the module made outside its access brackets (a fault
  // of the module, which hosts warn of; 0 when it keeps to them).
  std::uint32_t strayStreamCalls() const { return session.stream().callsOutsideAccess(); }
  const HostStream& stream() const { return session.stream(); }

 private:
  PlaybackStatus opening(ReaderSession::Opened opened) const;
  PlaybackStatus streamStatus() const;
  PlaybackStatus runStatus(std::uint64_t framesInRun) const;
  PlaybackStatus sizeStatus(PlaybackReason reason, std::uint32_t width, std::uint32_t height) const;
  std::uint64_t imagePixels() const { return std::uint64_t{about.width} * about.height; }

  ReaderSession session;
  DecodeLimits bounds;
  AnimationInfo about;
  PlaybackStatus frame1;
  PlaybackStatus halt;
  bool frame1Decoded = true;
  bool stampSelected = false;
  std::uint32_t held = 1;
  std::uint64_t frame1At = 0;
  std::uint64_t decoded = 0;
};
