// Where flic reads a FLIC file from: a path, or "-" for standard input.
// The reader seeks, so standard input is read to its end first: into
// memory up to 64 MiB, into an unnamed temporary file beyond, at most
// 4 GiB (the most a FLIC file's 32-bit offsets reach). Its first six
// bytes are probed by the module before anything more is read: what is
// not FLIC is refused at once, however long it would run.
#pragma once

#include <memory>
#include <string>

#include "hostlib/HostStream.h"

class ModuleLoader;

// What messages call the input: the path, or "standard input".
std::string inputName(const std::string& path);

// A stream over the input; throws ToolError (status 1) when it cannot be
// read or standard input passes 4 GiB, and UsageError when "-" would read
// from a terminal. Standard input that module does not take for FLIC
// gives a stream of its first bytes only, which the module then refuses.
std::unique_ptr<HostStream> openInput(const std::string& path, const ModuleLoader& module);
