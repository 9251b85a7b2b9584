// The host stream over a file: reads with pread at a position of its own,
// so a seek costs no system call. The module brackets its reads with
// beginAccess and endAccess; outside a bracket (other than during the
// reader's open) it makes no call, which this stream counts so that a
// breach can be reported.
#pragma once

#include <cstdint>
#include <string>

#include "hostlib/HostStream.h"

class FileStream final : public HostStream {
 public:
  // Opens the file for reading; throws ToolError naming the file and the
  // reason when it cannot be opened or is not a regular file.
  explicit FileStream(const std::string& path);
  // Takes over an open descriptor (a temporary file, say); name is what
  // messages call it.
  FileStream(int descriptor, const std::string& name);
  ~FileStream() override;

  std::int32_t VORN_CALL open(std::int32_t mode) override;
  std::int32_t VORN_CALL beginAccess() override;
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override;
  void VORN_CALL seek(std::uint32_t position, std::uint32_t origin) override;
  void VORN_CALL endAccess() override;
  void VORN_CALL close() override;

  void rewind() override { position = 0; }

 private:
  int fd = -1;
  std::uint64_t position = 0;
};
