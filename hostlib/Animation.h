// Drives the module's reader over one file: probes it with the analyzer,
// opens a reader, reads its attributes and steps it frame by frame. All that
// flic knows of a file comes through here, from the module's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostlib/DecodeLimits.h"
#include "hostlib/HeaderWords.h"
#include "hostlib/HostStream.h"
#include "hostlib/Picture.h"
#include "hostlib/ReaderSession.h"

#include "hostlib/ToolError.h"

class ModuleLoader;

// What Animation's constructor throws when the module does not recognise
// the file, makes no analyzer or reader, or cannot open it: the reason
// beside the words, so that a host can tell them apart without reading
// the message.
class AnimationRefused : public ToolError {
 public:
  AnimationRefused(ReaderSession::Opened why, const std::string& message)
      : ToolError(kExitUnreadable, message), reason(why) {}
  ReaderSession::Opened reason;
};

// What Animation throws when a picture or a run would pass its
// DecodeLimits (status 1); the message names the file, the figures and the
// host's advice.
class LimitExceeded : public ToolError {
 public:
  enum class Kind { image, stamp, total };
  LimitExceeded(Kind what, const std::string& message)
      : ToolError(kExitUnreadable, message), kind(what) {}
  Kind kind;
};

class Animation {
 public:
  // Throws AnimationRefused (status 1) naming the file when the module does
  // not recognise or cannot open it, ToolError (status 1) when it cannot be
  // read or the module leaves an attribute unanswered, LimitExceeded when
  // the header's image passes limits.picturePixels (told from the header
  // alone, before any frame is decoded).
  Animation(const ModuleLoader& module, const std::string& path, const DecodeLimits& limits = {});
  // The same over a stream of the host's own; name is what messages call it.
  Animation(const ModuleLoader& module, std::unique_ptr<HostStream> stream, const std::string& name,
            const DecodeLimits& limits = {});
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  const AnimationInfo& info() const { return about; }
  const std::string& path() const { return filePath; }

  // False when the module could not decode frame 1 (it can only tell for
  // files of two frames or more).
  bool firstFrameDecoded() const { return frame1Decoded; }
  // The number of the frame held now, 1 after opening.
  std::uint32_t frameNumber() const { return held; }
  // The number of the frame the next step brings: after the last, frame 1.
  std::uint32_t nextFrameNumber() const { return held >= about.frames ? 1 : held + 1; }
  // Steps one frame on; false when the module refuses (a damaged frame).
  // Throws LimitExceeded, before decoding, when the frame would take the
  // pixels decoded since opening (frame 1 included) past limits.totalPixels.
  bool step();
  // Throws LimitExceeded, before anything more is decoded, when the next
  // `steps` steps would take the run past limits.totalPixels: for a host
  // that knows how many frames it will decode.
  void expectSteps(std::uint64_t steps) const;
  // The pixels decoded since opening.
  std::uint64_t pixelsDecoded() const { return decoded; }
  // How the last decode (frame 1 at opening, then the last step) met the
  // end of the file: a frame that stands but whose data the file cut short,
  // or a step refused because the file ends before its frame.
  HostStream::Cut lastDecodeCut() const { return session.lastCut(); }

  // Where the last decode found its frame (the stream's first seek), and
  // where frame 1 stands: a step from the last frame that starts anywhere
  // but at frame 1 walks the ring frame. 0 when the decode made no seek.
  std::uint64_t lastDecodeStart() const {
    return session.stream().soughtSinceMark() ? session.stream().firstSeekSinceMark() : 0;
  }
  std::uint64_t frame1Start() const { return frame1At; }
  // The file's size in bytes, and what its header says beyond the
  // module's attributes: the size the writer gave, and the ring flag.
  std::uint64_t fileSize() const { return session.stream().endOfFile(); }
  HeaderWords headerWords() const { return headerWordsOf(session.stream()); }

  // Serves the postage stamp instead of the image; false when there is none.
  bool selectStamp();
  void selectImage();

  // Copies the selected picture and its palette. Throws LimitExceeded
  // (kind stamp) when the postage stamp passes limits.picturePixels.
  void read(Picture& picture);

  // Reads and seeks the module made outside its access brackets (a fault
  // of the module; 0 when it keeps to them).
  std::uint32_t strayStreamCalls() const { return session.stream().callsOutsideAccess(); }

 private:
  void unanswered(const char* name) const;
  void checkStream() const;
  void refuse(ReaderSession::Opened opened) const;
  [[noreturn]] void throwTotal(std::uint64_t framesInRun) const;
  std::string pictureLimitText() const;
  std::uint64_t imagePixels() const { return std::uint64_t{about.width} * about.height; }

  std::string filePath;
  ReaderSession session;
  AnimationInfo about;
  DecodeLimits bounds;
  std::uint32_t held = 1;
  bool frame1Decoded = true;
  std::uint64_t frame1At = 0;
  bool stampSelected = false;
  std::uint64_t decoded = 0;
};
