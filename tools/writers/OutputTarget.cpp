/*
 * Works out what an output name leads to by querying its status, so that no pipe is opened and no
 * file is made. inspectTarget first asks namedDescriptor whether the name stands for one of this
 * process's descriptors and then examines that descriptor itself. Other names go through
 * followLinks, and stat on the result decides the kind.
 */
#include "OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The digits after prefix, as a descriptor number; -1 when path is not
// prefix followed by digits only.
int descriptorAfter(const std::string& path, const std::string& prefix) {
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = path.substr(prefix.size());
  // Nine digits at most keep atoi within an int; "/dev/fd/3x" fails the digit test and gives -1.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

}  // namespace

int namedDescriptor(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const int descriptor = descriptorAfter(path, prefix);
    if (descriptor >= 0) return descriptor;
  }
  return -1;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/name" the substring would be empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string followLinks(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    // A missing name ends the walk too, so a link to a file not yet made gives that file's name.
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    // One byte over the reported size: a target that fills the buffer grew after lstat and may be
    // cut short.
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the link's folder: "/a/b" pointing to "c" becomes "/a/c".
    path = target.front() == '/' || path.find('/') == std::string::npos
               ? target
               : folderOf(path) + "/" + target;
  }
  return path;
}

OutputTarget inspectTarget(const std::string& path) {
  OutputTarget target;
  if (path == "-") {
    target.kind = OutputTarget::Kind::standard;
    target.descriptor = STDOUT_FILENO;
  } else {
    target.descriptor = namedDescriptor(path);
  }
  struct stat status {};
  if (target.descriptor >= 0) {
    // The descriptor itself, whatever it leads to (even a file: the shell
    // that opened it chose where the bytes go).
    if (target.kind != OutputTarget::Kind::standard) target.kind = OutputTarget::Kind::stream;
    target.resolved = path;
    if (fstat(target.descriptor, &status) == 0) {
      target.device = status.st_dev;
      target.inode = status.st_ino;
    }
    // Moving by 0 leaves the position alone and fails on a pipe or socket.
    target.seekable = lseek(target.descriptor, 0, SEEK_CUR) >= 0;
    return target;
  }
  target.resolved = followLinks(path);
  if (stat(target.resolved.c_str(), &status) != 0) return target;  // absent (or unreachable)
  target.device = status.st_dev;
  target.inode = status.st_ino;
  if (S_ISREG(status.st_mode))
    target.kind = OutputTarget::Kind::regular;
  else if (S_ISDIR(status.st_mode))
    target.kind = OutputTarget::Kind::folder;
  else
    target.kind = OutputTarget::Kind::stream;
  // Not opened to try: a FIFO would wait for its reader.
  target.seekable = !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode);
  return target;
}
