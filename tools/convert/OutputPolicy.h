// Whether an output may be written, decided before anything is read:
// - an output that is one of the inputs (the same file, by name or through
//   a link) is refused, whatever -y says;
// - an existing file, or for a numbered PNG sequence any file of it, is
//   replaced only with -y (--overwrite) and kept with -n (--no-overwrite);
//   without either flic asks on a terminal and refuses off one, naming -y
//   (FFmpeg's rule);
// - what is written into (standard output, a device, a pipe) is never
//   asked about; a folder is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Options.h"

enum class Permission {
  write,
  keep,      // -n: left as it is, not an error
  declined,  // answered no at the prompt (told on stderr): status 1
};

// One output: throws ToolError (status 1) when it is an input or a folder,
// or when it exists off a terminal without -y or -n; answers keep for -n
// (saying so on stderr unless quiet). pattern: out is a numbered sequence.
Permission mayWrite(const std::string& out, bool pattern, const std::vector<std::string>& inputs,
                    std::optional<Overwrite> rule, bool quiet);

// The status of a run whose output is not written: 0 for keep, 1 for
// declined; none for write, where the run goes on to write it.
std::optional<int> skippedStatus(Permission permission);

// A batch's outputs, all decided before any is converted: throws when one
// is an input or a folder, or when any exists off a terminal without -y
// or -n (one message naming them); asks about each existing one on a
// terminal. Answers one permission per output.
std::vector<Permission> mayWriteAll(const std::vector<std::string>& outputs,
                                    const std::vector<std::string>& inputs,
                                    std::optional<Overwrite> rule, bool quiet);

// The files of a numbered sequence that exist: each name the pattern
// gives for some number, in the order glob(3) sorts them.
std::vector<std::string> sequenceFiles(const std::string& pattern);
