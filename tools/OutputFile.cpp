#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "OutputName.h"
#include "PathParts.h"
#include "Progress.h"
#include "hostlib/ToolError.h"

namespace {

// Names that a signal handler may unlink: fixed storage, no allocation.
constexpr int kSlots = 4;
constexpr std::size_t kNameBytes = 4096;
char pendingNames[kSlots][kNameBytes];
volatile std::sig_atomic_t pendingUsed[kSlots];

int claimSlot(const std::string& name) {
  if (name.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (pendingUsed[i] == 0) {
      std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
      pendingUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0) pendingUsed[slot] = 0;
}

void say(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;  // nothing to be done about a failed write here
}

// Only async-signal-safe calls. The signal is raised again with its
// default action, so that the shell sees the process end by it (status
// 130 for Ctrl-C) and a script looping over files stops too.
extern "C" void removePendingAndDie(int signalNumber) {
  for (int i = 0; i < kSlots; ++i)
    if (pendingUsed[i] != 0) unlink(pendingNames[i]);
  if (Progress::lineOpen != 0) say("\n");
  if (signalNumber == SIGINT) say("flic: interrupted\n");
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed (the last one
// may point at a file not yet made). Gives up after as many links as the
// system would follow, leaving the path for the rename to fail on.
std::string followLinks(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' || path.find('/') == std::string::npos
               ? target
               : folderOf(path) + "/" + target;
  }
  return path;
}

}  // namespace

void OutputFile::installSignalCleanup() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

OutputFile::OutputFile(const std::string& finalPath) : finalName(outputName(finalPath)) {
  if (finalPath == "-") {
    file = stdout;
    toStandardOutput = true;
    return;
  }
  // Written through a link: the new file replaces the link's target.
  renamedOnto = followLinks(finalPath);
  std::string pattern = folderOf(renamedOnto) + "/." + lastPathPart(renamedOnto) + ".XXXXXX";
  // Block the cleanup signals while the name is created and recorded.
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&block, signalNumber);
  sigprocmask(SIG_BLOCK, &block, &previous);
  const int fd = mkstemp(pattern.data());
  const int reason = errno;
  if (fd >= 0) slot = claimSlot(pattern);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0)
    throw ToolError(kExitUnreadable, "cannot write " + finalPath + ": " + std::strerror(reason));
  temporaryName = pattern;

  // mkstemp makes the file private: give it the mode (and, where allowed,
  // the owner) of the file it replaces, or the mode a new file would get.
  struct stat existing {};
  if (stat(renamedOnto.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    fchmod(fd, existing.st_mode & 07777);
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Not permitted: the file keeps our owner; the mode still holds.
      }
      fchmod(fd, existing.st_mode & 07777);  // chown may clear set-id bits
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }

  file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int fdopenReason = errno;
    ::close(fd);
    discard();
    throw ToolError(kExitUnreadable,
                    "cannot write " + finalPath + ": " + std::strerror(fdopenReason));
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (toStandardOutput) return;  // what went out cannot be taken back
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  if (!temporaryName.empty()) unlink(temporaryName.c_str());
  temporaryName.clear();
  releaseSlot(slot);
  slot = -1;
}

void OutputFile::commit() {
  if (toStandardOutput) {
    if (std::fflush(file) != 0 || std::ferror(file) != 0)
      throw ToolError(kExitUnreadable,
                      "cannot write " + finalName + ": " + std::strerror(errno != 0 ? errno : EIO));
    return;
  }
  const bool writeFailed = std::ferror(file) != 0;
  int reason = errno;
  const bool flushFailed = std::fflush(file) != 0;
  if (flushFailed) reason = errno;
  const bool closeFailed = std::fclose(file) != 0;
  if (closeFailed && !flushFailed) reason = errno;
  file = nullptr;
  if (writeFailed || flushFailed || closeFailed) {
    discard();
    throw ToolError(kExitUnreadable,
                    "cannot write " + finalName + ": " + std::strerror(reason != 0 ? reason : EIO));
  }
  if (std::rename(temporaryName.c_str(), renamedOnto.c_str()) != 0) {
    reason = errno;
    discard();
    throw ToolError(kExitUnreadable, "cannot write " + finalName + ": " + std::strerror(reason));
  }
  temporaryName.clear();
  releaseSlot(slot);
  slot = -1;
}
