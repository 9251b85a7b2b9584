// The one way a command fails: an exit status and a message for stderr.
#pragma once

#include <stdexcept>
#include <string>

// Exit statuses of flic.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUnreadable = 1,  // not FLIC, cannot be read, or the output cannot be written
  kExitUsage = 2,
  kExitDamaged = 3,  // the module refused to advance at a damaged frame
};

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitStatus, const std::string& message)
      : std::runtime_error(message), status(exitStatus) {}
  int status;
};

// A usage error: printed with a pointer to the command's help.
class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message) : ToolError(kExitUsage, message) {}
};
