/*
 * Serves reads of a regular file from one block held in memory, refilled with pread when a read
 * leaves it. The constructor hands the file's size to HostStream, so a descriptor that fails the
 * check ends in a throw. A seek moves only position; the next read decides whether the block still
 * covers it.
 */
#include "hostlib/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostlib/HostError.h"

namespace {

// The size of the regular file open at fd; closes fd and throws HostError
// naming the file when fd is not open or not a regular file.
std::uint64_t regularFileSize(int fd, const std::string& path) {
  if (fd < 0) throw HostError(path + ": " + std::strerror(errno));
  struct stat status {};
  // FileStream's destructor does not run when its base cannot be built, so the descriptor is
  // closed here before the throw.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw HostError(path + ": " + (reason != 0 ? std::strerror(reason) : "not a regular file"));
  }
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

FileStream::FileStream(const std::string& path)
    : FileStream(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path) {}

FileStream::FileStream(int descriptor, const std::string& path)
    : HostStream(regularFileSize(descriptor, path)), fd(descriptor) {}

FileStream::~FileStream() {
  if (fd >= 0) ::close(fd);
}

std::int32_t VORN_CALL FileStream::open(std::int32_t mode) {
  if (mode != 0 || fd < 0) return 0;
  position = 0;
  return 1;
}

std::int32_t VORN_CALL FileStream::beginAccess() {
  inAccess = true;
  return fd >= 0 ? 1 : 0;
}

bool FileStream::fill(std::uint64_t offset) {
  block.resize(kBlockSize);
  blockStart = offset;
  std::size_t filled = 0;
  while (filled < kBlockSize) {
    const ssize_t got =
        pread(fd, block.data() + filled, kBlockSize - filled, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      block.clear();
      return false;
    }
    if (got == 0) break;  // end of the file
    filled += static_cast<std::size_t>(got);
  }
  block.resize(filled);
  return true;
}

std::uint32_t VORN_CALL FileStream::read(void* buffer, std::uint32_t count) {
  noteCall();
  if (fd < 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t delivered = 0;
  while (delivered < count) {
    const std::uint64_t at = position + delivered;
    if (at < blockStart || at >= blockStart + block.size()) {
      // Nothing lies at or past the end: the block held stays for the
      // next read inside the file.
      if (at >= endOfFile()) break;
      // An empty block means the file now ends before this offset; going on would copy 0 bytes and
      // loop forever.
      if (!fill(at) || block.empty()) break;
    }
    // A read may span blocks: with 1,048,576 bytes held from 0, 16 bytes wanted at 1,048,570 take
    // 6 here, then 10 from the next block.
    const std::size_t offset = static_cast<std::size_t>(at - blockStart);
    const auto part =
        static_cast<std::uint32_t>(std::min<std::size_t>(count - delivered, block.size() - offset));
    std::memcpy(out + delivered, block.data() + offset, part);
    delivered += part;
  }
  // Advanced before noteRead, which works out the read's start as position - delivered.
  position += delivered;
  noteRead(buffer, count, delivered);
  return delivered;
}

void VORN_CALL FileStream::close() {
  if (fd >= 0) ::close(fd);
  // Keeps the destructor from closing the descriptor twice, and makes open, beginAccess and read
  // answer 0 from now on.
  fd = -1;
  block.clear();
  block.shrink_to_fit();
}
