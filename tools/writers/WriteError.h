// The one wording of an output that cannot be written, whichever part of
// flic finds it: "cannot write PATH: REASON" (status 1). PATH is the name
// as the user gave it, or "standard output".
#pragma once

#include <string>

#include "ToolError.h"

inline std::string cannotWriteText(const std::string& path, const std::string& reason) {
  return "cannot write " + path + ": " + reason;
}

// What to throw: `throw writeError(path, "no frame");`.
inline ToolError writeError(const std::string& path, const std::string& reason) {
  return ToolError(kExitUnreadable, cannotWriteText(path, reason));
}
