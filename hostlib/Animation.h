// Drives the module's reader over one file: probes it with the analyzer,
// opens a reader, reads its attributes and steps it frame by frame. All that
// flic knows of a file comes through here, from the module's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "hostlib/FrameDuration.h"
#include "hostlib/HostStream.h"
#include "hostlib/Picture.h"

class ModuleLoader;

struct AnimationInfo {
  std::string format;  // the analyzer's format name
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t frames = 0;
  std::uint32_t delayMs = 0;  // as the module answers it (FLI: truncated)
  FrameDuration duration;     // exact, from delayMs and the compression
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
  std::string compression;
  bool hasStamp = false;
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
};

class Animation {
 public:
  // Throws ToolError (status 1) naming the file when it cannot be read or
  // the module does not recognise or cannot open it.
  Animation(const ModuleLoader& module, const std::string& path);
  // The same over a stream of the host's own; name is what messages call it.
  Animation(const ModuleLoader& module, std::unique_ptr<HostStream> stream,
            const std::string& name);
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
  bool step();
  // How the last decode (frame 1 at opening, then the last step) met the
  // end of the file: a frame that stands but whose data the file cut short,
  // or a step refused because the file ends before its frame.
  HostStream::Cut lastDecodeCut() const { return lastCut; }

  // Serves the postage stamp instead of the image; false when there is none.
  bool selectStamp();
  void selectImage();

  // Copies the selected picture and its palette.
  void read(Picture& picture);

  // Reads and seeks the module made outside its access brackets (a fault
  // of the module; 0 when it keeps to them).
  std::uint32_t strayStreamCalls() const { return stream->callsOutsideAccess(); }

 private:
  std::uint32_t attribute(std::uint32_t tag, const char* name);
  void checkStream();

  std::string filePath;
  std::unique_ptr<HostStream> stream;
  VornOwned<VornFileAnalyzer> analyzer;
  VornOwned<VornImageReader> reader;  // released first: it closes the stream
  AnimationInfo about;
  std::uint32_t held = 1;
  bool frame1Decoded = true;
  HostStream::Cut lastCut = HostStream::Cut::none;
};
