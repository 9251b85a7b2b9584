// The host stream over a file: reads ahead in blocks of 1 MiB with pread
// and serves the module's reads (often a row's worth or less) from the
// block held, so that neither a read nor a seek costs a system call as a
// rule. The module brackets its reads with beginAccess and endAccess;
// outside a bracket (other than during the reader's open) it makes no
// call, which this stream counts so that a breach can be reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/HostStream.h"

class FileStream final : public HostStream {
 public:
  // Opens the file for reading; throws HostError naming the file and the
  // reason when it cannot be opened or is not a regular file.
  explicit FileStream(const std::string& path);
  // Takes over an open descriptor (a temporary file, say); name is what
  // messages call it.
  FileStream(int descriptor, const std::string& name);
  ~FileStream() override;

  std::int32_t VORN_CALL open(std::int32_t mode) override;
  std::int32_t VORN_CALL beginAccess() override;
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL close() override;

 private:
  // Fills the block with the file's bytes from offset on; false on a read
  // error (the block is then empty).
  bool fill(std::uint64_t offset);

  static constexpr std::size_t kBlockSize = 1 << 20;

  int fd = -1;
  std::vector<unsigned char> block;  // the file's bytes from blockStart on
  std::uint64_t blockStart = 0;
};
