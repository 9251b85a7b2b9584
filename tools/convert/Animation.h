// flic's view of one file: the playback policy (hostlib/PlaybackPolicy.h)
// with what stops flic thrown as a ToolError, worded "FILE: REASON". All
// that flic knows of a file comes through here, from the module's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostlib/DecodeLimits.h"
#include "hostlib/PlaybackPolicy.h"
#include "writers/ToolError.h"

class ModuleLoader;

class Animation {
 public:
  // Opens the file (Playback::open); a refusal throws ToolError (status 1)
  // naming the file. name is what messages call it.
  Animation(const ModuleLoader& module, std::unique_ptr<HostStream> stream, const std::string& name,
            const DecodeLimits& limits = {});

  const AnimationInfo& info() const { return playback.info(); }
  const std::string& path() const { return filePath; }

  // Whether it plays from frame 1, and how frame 1 stands (the policy's).
  PlaybackStatus playable() const { return playback.playable(); }
  const PlaybackStatus& firstFrame() const { return playback.firstFrame(); }
  bool firstFrameCut() const { return playback.firstFrameCut(); }

  std::uint32_t frameNumber() const { return playback.frameNumber(); }
  std::uint32_t nextFrameNumber() const { return playback.nextFrameNumber(); }
  // Steps one frame on; false at a stop, which stopped() tells. Throws
  // (status 1) at the run limit, before decoding, and on a read error.
  bool step();
  const PlaybackStatus& stopped() const { return playback.stopped(); }
  // Throws (status 1), before anything more is decoded, when the next
  // `steps` steps would take the run past its limit.
  void expectSteps(std::uint64_t steps) const;

  bool selectStamp() { return playback.selectStamp(); }
  void selectImage() { playback.selectImage(); }
  // Copies the selected picture and its palette; throws (status 1) when
  // the module will not give it or it passes the picture limit.
  void read(Picture& picture) const;

  std::uint64_t lastDecodeStart() const { return playback.lastDecodeStart(); }
  std::uint64_t frame1Start() const { return playback.frame1Start(); }
  std::uint64_t fileSize() const { return playback.fileSize(); }
  HeaderWords headerWords() const { return playback.headerWords(); }
  std::uint32_t strayStreamCalls() const { return playback.strayStreamCalls(); }

  // "FILE: REASON" (the reason alone when it is the module's, not the file's).
  std::string message(const PlaybackStatus& status) const;
  // Throws ToolError(status, message(why)) when why is not none.
  void fail(const PlaybackStatus& why, int status = kExitUnreadable) const;

 private:
  std::string filePath;
  Playback playback;
};
