// The folder of --out-dir: made when missing, parents and all (as
// mkdir -p), before any output goes into it.
#pragma once

#include <string>

// Throws ToolError (status 1) when path is not a folder and cannot be
// made one, naming the reason.
void makeOutputFolder(const std::string& path);

// OUT of a single conversion inside --out-dir DIR: DIR/OUT. Throws
// UsageError for an OUT that cannot go in a folder ("-" or a full path).
std::string insideOutputFolder(const std::string& folder, const std::string& out);
