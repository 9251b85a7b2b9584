/*
 * Turns an operand into a HostStream. A path goes straight to a FileStream; standard input is
 * first collected by readMore, then either wrapped in a ByteStream or passed on by
 * spillToTemporaryFile as a FileStream over a temporary file. Read and storage failures here
 * become ToolError with kExitUnreadable.
 */
#include "InputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostlib/ByteStream.h"
#include "hostlib/FileStream.h"
#include "hostlib/ToolError.h"

namespace {

constexpr std::size_t kHeldInMemory = std::size_t{64} << 20;
constexpr std::size_t kBlock = std::size_t{1} << 20;

[[noreturn]] void readFailed(int reason) {
  throw ToolError(kExitUnreadable, "standard input: " + std::string(std::strerror(reason)));
}

// Reads up to limit bytes more into bytes; false at the end of the input.
bool readMore(std::vector<std::uint8_t>& bytes, std::size_t limit) {
  // The size is checked only between reads, so bytes can end up to one byte less than a block
  // above limit. True means limit was reached, not that more input follows: exactly 64 MiB also
  // spills.
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kBlock);
    const ssize_t got = ::read(STDIN_FILENO, bytes.data() + at, kBlock);
    if (got < 0) {
      // Saved before resize, which may change errno. Dropping the unfilled block lets a retry
      // after EINTR append at the same place.
      const int reason = errno;
      bytes.resize(at);
      if (reason == EINTR) continue;
      readFailed(reason);
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0) return false;
  }
  return true;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size != 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw ToolError(kExitUnreadable, "cannot hold standard input in a temporary file: " +
                                           std::string(std::strerror(errno)));
    }
    // A write may take only part of the data; the loop goes on with the rest.
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// The rest of a large input goes to a temporary file, removed when closed.
std::unique_ptr<HostStream> spillToTemporaryFile(std::vector<std::uint8_t>& head) {
  std::FILE* spill = std::tmpfile();
  if (spill == nullptr)
    throw ToolError(kExitUnreadable, "cannot hold standard input in a temporary file: " +
                                         std::string(std::strerror(errno)));
  const int fd = dup(fileno(spill));
  std::fclose(spill);  // the dup keeps the unlinked file open
  if (fd < 0) readFailed(errno);
  try {
    bool more = true;
    while (more) {
      // The first round writes the bytes already read, later ones about 16 MiB each.
      writeAll(fd, head.data(), head.size());
      head.clear();
      more = readMore(head, kBlock * 16);
    }
    // The round that met the end of the input left its last bytes in head.
    writeAll(fd, head.data(), head.size());
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<FileStream>(fd, "standard input");
}

}  // namespace

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::unique_ptr<HostStream> openInput(const std::string& path) {
  if (path != "-") return std::make_unique<FileStream>(path);
  if (isatty(STDIN_FILENO) != 0)
    throw UsageError("will not read a FLIC file from a terminal; redirect standard input");
  std::vector<std::uint8_t> bytes;
  if (readMore(bytes, kHeldInMemory)) return spillToTemporaryFile(bytes);
  return std::make_unique<ByteStream>(std::move(bytes));
}
