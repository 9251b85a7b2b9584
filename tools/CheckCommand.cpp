// flic check: plays every frame of each file once, as the header counts
// them and round to frame 1 again, and reports whether each is whole.
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "Conversion.h"
#include "InputFile.h"
#include "JsonLine.h"
#include "LimitOptions.h"
#include "Progress.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

// An empty problem is the one sign of a whole file. frame stays 0 unless decoding stopped at a
// frame, and frames stays 0 when the file fails before its header count is known.
struct Verdict {
  std::string problem;  // empty when whole; "damaged", "ends_inside", "ends_before", "unreadable"
  std::uint32_t frame = 0;   // the frame at fault
  std::uint32_t frames = 0;  // the header's frame count
  std::string message;
};

// A stop without a cut counts as damage: the data was there but did not decode.
const char* problemOf(HostStream::Cut cut) {
  switch (cut) {
    case HostStream::Cut::beforeFrame:
      return "ends_before";
    case HostStream::Cut::insideFrame:
      return "ends_inside";
    case HostStream::Cut::none:
      break;
  }
  return "damaged";
}

Verdict checkFile(const ModuleLoader& module, const std::string& path, bool quiet,
                  const DecodeLimits& limits) {
  Verdict verdict;
  const std::string name = inputName(path);
  try {
    Animation animation(module, openInput(path), name, limits);
    const AnimationInfo& about = animation.info();
    verdict.frames = about.frames;
    requireImage(animation);
    Stop stop;
    const HostStream::Cut first = animation.lastDecodeCut();
    // The first frame is already decoded by now, so its outcome is read here instead of from a
    // step. Either sign is enough to stop, and no stepping is tried after it.
    if (first != HostStream::Cut::none || !animation.firstFrameDecoded()) {
      stop = stopAt(1, first);
    } else {
      animation.expectSteps(about.frames);
      Progress progress(name, about.frames, !quiet);
      // With 10 frames this makes 10 steps: nine reach frames 2 to 10 and the tenth goes round to
      // frame 1.
      for (std::uint32_t i = 1; i <= about.frames; ++i) {
        if (!stepOrStop(animation, stop)) break;
        progress.update(i);
      }
    }
    if (stop.frame != 0) {
      verdict.problem = problemOf(stop.cut);
      verdict.frame = stop.frame;
      verdict.message = stop.reason;
      return verdict;
    }
    warnAboutStrayCalls(animation);
    verdict.message = "ok, " + counted(about.frames, "frame", "frames");
  } catch (const UsageError&) {
    // Wrong usage is no verdict on one file, so it leaves the loop in runCheck as well.
    throw;
  } catch (const ToolError& error) {
    verdict.problem = "unreadable";
    verdict.message = error.what();
    // runCheck prints the name before the message, so a leading copy is cut off to avoid "a.fli:
    // a.fli: ...". A name further inside the message stays.
    const std::string prefix = name + ": ";
    if (verdict.message.rfind(prefix, 0) == 0) verdict.message.erase(0, prefix.size());
  }
  return verdict;
}

}  // namespace

int runCheck(const Options& options, const ModuleLoader& module) {
  requireOperands(options, 1, SIZE_MAX, "at least one FILE");
  bool damaged = false;
  bool unreadable = false;
  for (const std::string& path : options.operands) {
    const Verdict verdict =
        checkFile(module, path, options.quiet || options.json, decodeLimitsOf(options));
    damaged = damaged || (!verdict.problem.empty() && verdict.problem != "unreadable");
    unreadable = unreadable || verdict.problem == "unreadable";
    if (options.json) {
      JsonObject line;
      setFileName(line, path);
      line["ok"] = verdict.problem.empty();
      line["frames"] = verdict.frames;
      line["problem"] = verdict.problem.empty() ? JsonObject() : JsonObject(verdict.problem);
      line["frame"] = verdict.frame != 0 ? JsonObject(verdict.frame) : JsonObject();
      line["message"] = verdict.message;
      std::fputs(jsonLine(line).c_str(), stdout);
    } else {
      std::printf("%s: %s\n", inputName(path).c_str(), verdict.message.c_str());
    }
    // Flushed per file, so that a reader on a pipe gets each result before the next file is
    // played.
    std::fflush(stdout);
  }
  // Damage outranks unreadable: one file of each kind gives kExitDamaged, whatever their order.
  if (damaged) return kExitDamaged;
  return unreadable ? kExitUnreadable : kExitOk;
}
