#include "InputFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/VornRelease.h"
#include "hostlib/ByteStream.h"
#include "hostlib/FileStream.h"
#include "hostlib/HostError.h"
#include "hostlib/ModuleLoader.h"
#include "writers/ToolError.h"

namespace {

// A FileStream; a file that cannot be opened is status 1.
template <typename... Arguments>
std::unique_ptr<HostStream> fileStream(const Arguments&... arguments) {
  try {
    return std::make_unique<FileStream>(arguments...);
  } catch (const HostError& error) {
    throw ToolError(kExitUnreadable, error.what());
  }
}

constexpr std::size_t kHeldInMemory = std::size_t{64} << 20;
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::uint64_t kLongestInput = std::uint64_t{1} << 32;
constexpr std::size_t kSignatureBytes = 6;  // what the module's probe reads

[[noreturn]] void readFailed(int reason) {
  throw ToolError(kExitUnreadable, "standard input: " + std::string(std::strerror(reason)));
}

// Reads into bytes until it holds limit bytes or more; false at the end of
// the input. Each read asks for at most a block, and no more than is
// missing.
bool readMore(std::vector<std::uint8_t>& bytes, std::size_t limit) {
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    const std::size_t asked = std::min(kBlock, limit - at);
    bytes.resize(at + asked);
    const ssize_t got = ::read(STDIN_FILENO, bytes.data() + at, asked);
    if (got < 0) {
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
    std::uint64_t held = 0;
    bool more = true;
    while (more) {
      writeAll(fd, head.data(), head.size());
      held += head.size();
      head.clear();
      if (held > kLongestInput)
        throw ToolError(kExitUnreadable,
                        "standard input: more than 4 GiB, which no FLIC file holds (a FLIC "
                        "file's offsets are 32 bits)");
      more = readMore(head, kBlock * 16);
    }
    writeAll(fd, head.data(), head.size());
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fileStream(fd, "standard input");
}

// Whether the module takes the bytes for the start of a FLIC file. Without
// an analyzer the answer is left to the open that follows, which says so.
bool moduleTakes(const std::vector<std::uint8_t>& head, const ModuleLoader& module) {
  VornOwned<VornFileAnalyzer> analyzer(module.newAnalyzer());
  if (!analyzer) return true;
  ByteStream stream(head);
  return analyzer->probe(&stream, analyzer->formatName()) == 2;
}

}  // namespace

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::unique_ptr<HostStream> openInput(const std::string& path, const ModuleLoader& module) {
  if (path != "-") return fileStream(path);
  if (isatty(STDIN_FILENO) != 0)
    throw UsageError("will not read a FLIC file from a terminal; redirect standard input");
  std::vector<std::uint8_t> bytes;
  const bool beyondSignature = readMore(bytes, kSignatureBytes);
  if (!beyondSignature || !moduleTakes(bytes, module))
    return std::make_unique<ByteStream>(std::move(bytes));
  if (readMore(bytes, kHeldInMemory)) return spillToTemporaryFile(bytes);
  return std::make_unique<ByteStream>(std::move(bytes));
}
