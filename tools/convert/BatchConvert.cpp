#include "BatchConvert.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <thread>

#include "ConvertJob.h"
#include "InputFile.h"
#include "Options.h"
#include "OutputFolder.h"
#include "OutputPolicy.h"
#include "Progress.h"
#include "RunStatus.h"
#include "writers/PathParts.h"
#include "writers/ToolError.h"

namespace {

std::string stemOf(const std::string& path) {
  std::string name = lastPathPart(path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

// Waits for each process still running, whatever its end: a batch that
// fails leaves none behind to write an output after flic has ended.
void waitForAll(const std::map<pid_t, std::size_t>& running) {
  for (const auto& process : running) {
    int raw = 0;
    while (waitpid(process.first, &raw, 0) < 0 && errno == EINTR) {
    }
  }
}

// In a new child: it ends when the batch's process does, however that
// ends (SIGTERM, so that it removes what it was writing).
void dieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(kExitUnreadable);  // it ended before the request took hold
}

// Runs in the child: converts one file and answers its status.
int convertInChild(const ConvertJob& job, const ConvertOptions& options,
                   const ModuleLoader& module) {
  try {
    return convertFile(job, options, module);
  } catch (const ToolError& error) {
    std::fprintf(stderr, "flic: %s\n", error.what());
    return error.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "flic: %s: out of memory\n", inputName(job.input).c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flic: %s: %s\n", inputName(job.input).c_str(), error.what());
  }
  return kExitUnreadable;
}

}  // namespace

std::vector<std::string> batchOutputs(const std::vector<std::string>& inputs,
                                      const std::string& folder, const std::string& extension) {
  std::map<std::string, int> stems;  // TEST.CEL and TEST.FLC share one
  for (const std::string& input : inputs) ++stems[stemOf(input)];
  std::vector<std::string> outputs;
  std::map<std::string, std::string> claimed;
  for (const std::string& input : inputs) {
    const std::string stem = stemOf(input);
    const std::string name = stems[stem] > 1 ? lastPathPart(input) : stem;
    const std::string out = folder + "/" + name + "." + extension;
    const auto [at, fresh] = claimed.emplace(out, input);
    if (!fresh) throw UsageError(input + " and " + at->second + " would both be written to " + out);
    outputs.push_back(out);
  }
  return outputs;
}

int runBatch(const ConvertOptions& options, const ModuleLoader& module) {
  // --to needs --out-dir, and takes no --format: the option table's rules.
  // --out-dir without --to is a batch for other than FILE OUT.
  if (options.to.empty()) throw UsageError("several files need --to FORMAT and --out-dir DIR");
  if (options.operands.empty()) throw UsageError("convert needs at least one FILE");
  const OutputFormat& format = animatedForm(formatNamed(options.to), options.animated);
  if (format.sequence && (options.frames || options.range || options.every))
    throw UsageError(std::string("--to ") + format.name + " writes one frame per file" +
                     (format.animatedAs != nullptr
                          ? std::string("; use --to ") + format.animatedAs + " for animations"
                          : std::string()));
  const std::vector<std::string> outputs =
      batchOutputs(options.operands, options.outDir, format.name);
  std::vector<ConvertJob> jobs;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    jobs.push_back({.input = options.operands[i],
                    .out = outputs[i],
                    .format = &format,
                    .pattern = false,
                    .progress = false,
                    .summary = false});
  // Every job has the one format, no pattern and a path in the folder: the
  // checks of the first hold for all.
  checkConvertOptions(options, jobs.front());
  makeOutputFolder(options.outDir);
  // Every output is decided before the first file is read.
  const std::vector<Permission> permissions =
      mayWriteAll(outputs, options.operands, options.overwrite, options.quiet);

  const std::size_t total = options.operands.size();
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t atOnce = options.jobs.value_or(cores == 0 ? 1 : cores);
  Progress progress(std::to_string(total) + " files", static_cast<std::uint32_t>(total),
                    !options.quiet, "files");
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t kept = 0;
  int worst = kExitOk;
  const pid_t self = getpid();
  std::string failure;  // why no more processes are started
  while (!running.empty() || (failure.empty() && next < total)) {
    while (failure.empty() && next < total && running.size() < atOnce) {
      if (const std::optional<int> skipped = skippedStatus(permissions[next])) {
        // Kept (-n), or not overwritten at the prompt (an error).
        if (*skipped == kExitOk)
          ++kept;
        else
          ++failed;
        worst = worstStatus(worst, *skipped);
        ++next;
        progress.update(static_cast<std::uint32_t>(++done));
        continue;
      }
      std::fflush(nullptr);  // nothing buffered is written twice
      const pid_t child = fork();
      if (child < 0) {
        failure = "cannot start a conversion process";
        break;
      }
      if (child == 0) {
        dieWithParent(self);
        terminalLineOpen = 0;  // the bar is the parent's: a signal leaves it to it
        const int status = convertInChild(jobs[next], options, module);
        std::fflush(nullptr);
        _exit(status);
      }
      running.emplace(child, next++);
    }
    if (running.empty()) break;
    int raw = 0;
    const pid_t ended = waitpid(-1, &raw, 0);
    if (ended < 0) {
      waitForAll(running);
      throw ToolError(kExitUnreadable, "lost a conversion process");
    }
    const auto found = running.find(ended);
    if (found == running.end()) continue;
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : kExitUnreadable;
    if (!WIFEXITED(raw))
      std::fprintf(stderr, "flic: %s: the conversion ended by signal %d\n",
                   inputName(options.operands[found->second]).c_str(), WTERMSIG(raw));
    if (status != kExitOk) ++failed;
    worst = worstStatus(worst, status);
    running.erase(found);
    progress.update(static_cast<std::uint32_t>(++done));
  }
  // The processes started have ended, so none commits an output after this.
  if (!failure.empty()) throw ToolError(kExitUnreadable, failure);
  progress.finish();
  if (!options.quiet) {
    const std::string keptText =
        kept == 0 ? "" : "; " + std::to_string(kept) + " left as they were (--no-overwrite)";
    std::fprintf(stderr, "flic: %zu of %zu file%s converted to %s in %s%s%s\n",
                 total - failed - kept, total, total == 1 ? "" : "s", format.name,
                 options.outDir.c_str(), keptText.c_str(),
                 failed == 0 ? "" : " (see the errors above)");
  }
  return worst;
}
