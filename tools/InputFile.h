// Where flic reads a FLIC file from: a path, or "-" for standard input.
// The reader seeks, so standard input is read to its end first: into
// memory up to 64 MiB, into an unnamed temporary file beyond.
#pragma once

#include <memory>
#include <string>

#include "hostlib/HostStream.h"

// What messages call the input: the path, or "standard input".
std::string inputName(const std::string& path);

// A stream over the input; throws ToolError (status 1) when it cannot be
// read, and UsageError when "-" would read from a terminal.
std::unique_ptr<HostStream> openInput(const std::string& path);
