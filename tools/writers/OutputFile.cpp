#include "OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "OutputName.h"
#include "OutputTarget.h"
#include "PathParts.h"
#include "TerminalLine.h"
#include "WriteError.h"

// A temporary name that a signal handler may unlink. The handler reads a
// node only in state kToRemove and takes no lock; nodes are never freed,
// only reused, so a handler never follows a dangling pointer.
struct PendingName {
  static constexpr int kFree = 0;
  static constexpr int kFilling = 1;
  static constexpr int kToRemove = 2;
  std::atomic<int> state{kFree};
  std::vector<char> name;
  PendingName* next = nullptr;
};

namespace {

constexpr std::size_t kLongestName = 255;  // NAME_MAX on every Linux filesystem

std::atomic<PendingName*> pendingNames{nullptr};
std::mutex registryLock;              // between threads that register names
std::vector<PendingName*> freeNodes;  // under registryLock

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

PendingName* rememberName(const std::string& name) {
  std::lock_guard lock(registryLock);
  PendingName* node = nullptr;
  if (!freeNodes.empty()) {
    node = freeNodes.back();
    freeNodes.pop_back();
  }
  const bool fresh = node == nullptr;
  if (fresh) node = new PendingName;
  node->state.store(PendingName::kFilling);
  // Grows only while filling, which the handler skips.
  node->name.assign(name.begin(), name.end());
  node->name.push_back('\0');
  node->state.store(PendingName::kToRemove);
  if (fresh) {
    node->next = pendingNames.load();
    pendingNames.store(node);
  }
  return node;
}

void forgetName(PendingName*& node) {
  if (node == nullptr) return;
  node->state.store(PendingName::kFree);
  std::lock_guard lock(registryLock);
  freeNodes.push_back(node);
  node = nullptr;
}

void say(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;  // nothing to be done about a failed write here
}

// Only async-signal-safe calls. The signal is raised again with its
// default action, so that the shell sees the process end by it (status
// 130 for Ctrl-C) and a script looping over files stops too.
extern "C" void removePendingAndDie(int signalNumber) {
  for (PendingName* node = pendingNames.load(); node != nullptr; node = node->next)
    if (node->state.load() == PendingName::kToRemove) unlink(node->name.data());
  if (terminalLineOpen != 0) say("\n");
  if (signalNumber == SIGINT) say("flic: interrupted\n");
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Holds the cleanup signals off while a name is made and remembered, so
// that a handler never removes a name before it is ours.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t block;
    sigemptyset(&block);
    for (int signalNumber : kCleanupSignals) sigaddset(&block, signalNumber);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous;
};

// Six letters or digits for a temporary name.
void fillRandom(std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    static std::atomic<unsigned> counter{0};
    const unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761u ^
                                static_cast<unsigned long>(std::time(nullptr)) ^ counter++;
    for (std::size_t i = 0; i < sizeof noise; ++i)
      noise[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  for (std::size_t i = 0; i < sizeof noise; ++i)
    name[name.size() - 6 + i] = kLetters[noise[i] % (sizeof kLetters - 1)];
}

// Gives the unnamed file behind descriptor the name `name`; fails (errno
// set) when the name exists. Through /proc, which needs no privilege;
// AT_EMPTY_PATH where /proc is not mounted (it needs CAP_DAC_READ_SEARCH).
bool linkDescriptor(int descriptor, const std::string& name) {
  const std::string viaProc = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == EEXIST) return false;
  return linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

std::string temporaryPattern(const std::string& folder, const std::string& base) {
  constexpr std::size_t kAround = 8;  // ".", ".", and six letters
  const std::string kept = base.substr(0, kLongestName - kAround);
  return folder + "/." + kept + ".XXXXXX";
}

void OutputFile::installSignalCleanup() {
  for (int signalNumber : kCleanupSignals) {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
  // Past RLIMIT_FSIZE a write then fails with EFBIG, which is reported.
  std::signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(const std::string& finalPath) : finalName(outputName(finalPath)) {
  const OutputTarget target = inspectTarget(finalPath);
  switch (target.kind) {
    case OutputTarget::Kind::standard:
      file = stdout;
      toStandardOutput = true;
      mode = Mode::direct;
      return;
    case OutputTarget::Kind::folder:
      fail(EISDIR);
    case OutputTarget::Kind::stream:
      openDirect(target.descriptor);
      return;
    case OutputTarget::Kind::absent:
    case OutputTarget::Kind::regular:
      break;
  }
  // Written through a link: the new file replaces the link's target.
  renamedOnto = target.resolved;
  const std::string folder = folderOf(renamedOnto);
  openUnnamed(folder);
  if (descriptor < 0) openNamed(folder);
  adoptModeOfReplaced();
  attachStream();
}

void OutputFile::openDirect(int fromDescriptor) {
  mode = Mode::direct;
  if (fromDescriptor >= 0) {
    descriptor = fcntl(fromDescriptor, F_DUPFD_CLOEXEC, 3);
  } else {
    // A FIFO waits here for its reader, as the shell's > does.
    do {
      descriptor = ::open(finalName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
  }
  if (descriptor < 0) fail(errno);
  attachStream();
}

void OutputFile::openUnnamed(const std::string& folder) {
  // Linking it later goes through /proc (or a privilege): without either,
  // a named temporary is the way.
  if (access("/proc/self/fd", F_OK) != 0 && geteuid() != 0) return;
  const int made = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (made < 0) return;  // the filesystem has no unnamed files, or the folder is unusable
  descriptor = made;
  mode = Mode::unnamed;
}

void OutputFile::openNamed(const std::string& folder) {
  std::string pattern = temporaryPattern(folder, lastPathPart(renamedOnto));
  SignalsHeld held;
  const int made = mkostemp(pattern.data(), O_CLOEXEC);
  if (made < 0) fail(errno);
  pending = rememberName(pattern);
  descriptor = made;
  temporaryName = pattern;
  mode = Mode::named;
}

// A new file gets the mode a new file would get; a file replaced keeps its
// mode (and, where allowed, its owner).
void OutputFile::adoptModeOfReplaced() {
  struct stat existing {};
  if (stat(renamedOnto.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    fchmod(descriptor, existing.st_mode & 07777);
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        // Not permitted: the file keeps our owner; the mode still holds.
      }
      fchmod(descriptor, existing.st_mode & 07777);  // chown may clear set-id bits
    }
  } else if (mode == Mode::named) {
    // mkstemp makes the file private; O_TMPFILE took the umask already.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
  }
}

// The stream writes through a descriptor of its own, so that sealing can
// close it and keep the file's.
void OutputFile::attachStream() {
  const int forStream = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (forStream >= 0) file = fdopen(forStream, "wb");
  if (file == nullptr) {
    const int reason = errno;
    if (forStream >= 0) ::close(forStream);
    discard();
    fail(reason);
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(int reason) const {
  throw writeError(finalName, std::strerror(reason != 0 ? reason : EIO));
}

void OutputFile::writeFailed() const { fail(errno); }

void OutputFile::write(const void* bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, file) != size) writeFailed();
}

void OutputFile::discard() {
  if (toStandardOutput) return;  // what went out cannot be taken back
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  if (descriptor >= 0) ::close(descriptor);  // an unnamed file goes with it
  descriptor = -1;
  if (!temporaryName.empty()) unlink(temporaryName.c_str());
  temporaryName.clear();
  forgetName(pending);
}

void OutputFile::seal() {
  if (sealed) return;
  if (toStandardOutput) {
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) fail(errno);
    sealed = true;
    return;
  }
  const bool writeFailedBefore = std::ferror(file) != 0;
  int reason = errno;
  errno = 0;
  const bool flushFailed = std::fflush(file) != 0;
  if (flushFailed) reason = errno;
  const bool closeFailed = std::fclose(file) != 0;
  if (closeFailed && !flushFailed) reason = errno;
  file = nullptr;
  if (writeFailedBefore || flushFailed || closeFailed) {
    discard();
    fail(reason);
  }
  sealed = true;
  if (mode == Mode::named || mode == Mode::direct) {
    // Nothing more goes through it; a closing error is a lost write.
    const bool lost = ::close(descriptor) != 0 && errno != EINTR;
    reason = errno;
    descriptor = -1;
    if (lost) {
      discard();
      fail(reason);
    }
  }
}

void OutputFile::linkToTemporaryName() {
  std::string name = temporaryPattern(folderOf(renamedOnto), lastPathPart(renamedOnto));
  for (int attempt = 0; attempt < 100; ++attempt) {
    fillRandom(name);
    SignalsHeld held;
    if (linkDescriptor(descriptor, name)) {
      pending = rememberName(name);
      temporaryName = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  const int reason = errno;
  discard();
  fail(reason);
}

void OutputFile::park() {
  if (mode != Mode::unnamed || !sealed || descriptor < 0) return;
  linkToTemporaryName();
  ::close(descriptor);
  descriptor = -1;
  mode = Mode::named;
}

void OutputFile::publish() {
  if (published) return;
  if (mode == Mode::direct) {
    published = true;
    return;
  }
  if (mode == Mode::unnamed) {
    // A new name is made whole at once; a file there is replaced by
    // renaming a named copy over it.
    if (linkDescriptor(descriptor, renamedOnto)) {
      published = true;
      ::close(descriptor);
      descriptor = -1;
      return;
    }
    if (errno != EEXIST) {
      const int reason = errno;
      discard();
      fail(reason);
    }
    park();
  }
  if (std::rename(temporaryName.c_str(), renamedOnto.c_str()) != 0) {
    const int reason = errno;
    discard();
    fail(reason);
  }
  published = true;
  temporaryName.clear();
  forgetName(pending);
}

void OutputFile::commit() {
  seal();
  publish();
}
