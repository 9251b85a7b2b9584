// flic check: plays every frame of each file once, as the header counts
// them and round to frame 1 again (across the ring frame of a looped file),
// and reports whether each is whole, and whether the file is as long as its
// header says.
#include <cstdio>
#include <optional>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "StandardOutput.h"
#include "convert/Animation.h"
#include "convert/Conversion.h"
#include "convert/FileEnd.h"
#include "convert/InputFile.h"
#include "convert/JsonLine.h"
#include "convert/LimitOptions.h"
#include "convert/Progress.h"
#include "convert/RunStatus.h"
#include "hostlib/ModuleLoader.h"
#include "writers/ToolError.h"

namespace {

struct Verdict {
  // Empty when whole; "damaged", "ends_inside", "ends_before", "unreadable",
  // the ring frame's "ring_damaged", "ring_ends_inside", "ring_ends_before",
  // or "short_file" when every frame decodes from a file shorter than its
  // header says.
  std::string problem;
  std::uint32_t frame = 0;   // the frame at fault
  std::uint32_t frames = 0;  // the header's frame count
  std::string message;
  std::optional<SizeFacts> size;  // once the file opened
};

const char* problemOf(const PlaybackStatus& stop) {
  switch (stop.reason) {
    case PlaybackReason::endsBeforeFrame:
      return "ends_before";
    case PlaybackReason::endsInsideFrame:
      return "ends_inside";
    default:
      break;
  }
  return "damaged";
}

const char* problemOf(RingFrame ring) {
  switch (ring) {
    case RingFrame::damaged:
      return "ring_damaged";
    case RingFrame::endsBefore:
      return "ring_ends_before";
    case RingFrame::endsInside:
    case RingFrame::whole:
      break;
  }
  return "ring_ends_inside";
}

// Plays every frame once and steps back to frame 1 (across the ring frame
// of a looped file): the first frame that fails, else a ring frame that
// does not hold. ring: what the step back found.
PlaybackStatus playOnce(Animation& animation, bool showProgress, LoopBack& ring) {
  PlaybackStatus stop = animation.firstFrame();
  if (!stop.ok()) return stop;
  const std::uint32_t frames = animation.info().frames;
  Progress progress(animation.path(), frames, showProgress);
  for (std::uint32_t i = 1; i < frames; ++i) {
    if (!stepOrStop(animation, stop)) return stop;
    progress.update(i);
  }
  if (frames < 2) {
    // A still picture: the reader only looks for a frame behind it.
    stepOrStop(animation, stop);
  } else {
    ring = stepBackToFrame1(animation);
    if (!ring.ring) stop = ring.stop;
  }
  progress.update(frames);
  return stop;
}

Verdict checkFile(const ModuleLoader& module, const std::string& path, bool quiet,
                  const DecodeLimits& limits) {
  Verdict verdict;
  const std::string name = inputName(path);
  try {
    Animation animation(module, openInput(path, module), name, limits);
    const AnimationInfo& about = animation.info();
    verdict.frames = about.frames;
    verdict.size = sizeFactsOf(animation);
    const SizeFacts& size = *verdict.size;
    requireImage(animation);
    animation.expectSteps(about.frames);
    LoopBack ring;
    const PlaybackStatus stop = playOnce(animation, !quiet, ring);
    // What the file's size adds to a frame's verdict.
    const std::string shortNote = size.shorter() ? " (" + size.shortText() + ")" : "";
    if (!stop.ok()) {
      verdict.problem = problemOf(stop);
      verdict.frame = stop.frame;
      verdict.message = playbackText(stop) + shortNote;
      return verdict;
    }
    warnAboutStrayCalls(animation);
    const RingFrame ringFrame = ring.ringFrame(size);
    if (ringFrame != RingFrame::whole) {
      verdict.problem = problemOf(ringFrame);
      verdict.message = ringFrameText(ringFrame) + ": all " +
                        counted(about.frames, "frame", "frames") +
                        " are whole, the loop back to frame 1 is not" + shortNote;
    } else if (size.shorter()) {
      verdict.problem = "short_file";
      verdict.message =
          counted(about.frames, "frame decodes", "frames decode") + ", but " + size.shortText();
    } else {
      verdict.message = "ok, " + counted(about.frames, "frame", "frames");
      if (size.trailing() != 0) verdict.message += "; " + size.trailingText();
    }
  } catch (const UsageError&) {
    throw;
  } catch (const ToolError& error) {
    verdict.problem = "unreadable";
    verdict.message = error.what();
    const std::string prefix = name + ": ";
    if (verdict.message.rfind(prefix, 0) == 0) verdict.message.erase(0, prefix.size());
  }
  return verdict;
}

// A file's own status: 1 when it could not be judged, 3 for every problem
// found in it.
int statusOf(const Verdict& verdict) {
  if (verdict.problem.empty()) return kExitOk;
  return verdict.problem == "unreadable" ? kExitUnreadable : kExitDamaged;
}

}  // namespace

int runCheck(const CheckOptions& options, const ModuleLoader& module) {
  requireOperands(options, 1, SIZE_MAX, "at least one FILE");
  if (options.deep) return runDeepCheck(options, module);
  int status = kExitOk;
  for (const std::string& path : options.operands) {
    const Verdict verdict =
        checkFile(module, path, options.quiet || options.json, decodeLimitsOf(options));
    status = worstStatus(status, statusOf(verdict));
    if (options.json) {
      JsonObject line;
      setFileName(line, path);
      line["ok"] = verdict.problem.empty();
      line["frames"] = verdict.frames;
      line["problem"] = verdict.problem.empty() ? JsonObject() : JsonObject(verdict.problem);
      line["frame"] = verdict.frame != 0 ? JsonObject(verdict.frame) : JsonObject();
      line["message"] = verdict.message;
      if (verdict.size) {
        line["file_size"] = verdict.size->file;
        line["header_size"] =
            verdict.size->header ? JsonObject(*verdict.size->header) : JsonObject();
        line["trailing_bytes"] = verdict.size->trailing();
      }
      std::fputs(jsonLine(line).c_str(), stdout);
    } else {
      std::printf("%s: %s\n", inputName(path).c_str(), verdict.message.c_str());
    }
    flushStandardOutput();
  }
  return status;
}
