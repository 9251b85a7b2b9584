// flic convert FILE... --to FMT --out-dir DIR: one output per input, named
// by the input's name, converted by up to --jobs processes at once (each
// file in its own process, so one file's failure or crash touches no
// other). Errors are reported per file; one progress line counts files.
#pragma once

#include <string>
#include <vector>

struct ConvertOptions;
class ModuleLoader;

// The output path for input in folder with the extension: the input's
// last name part without its extension, or with it when another input
// has the same name without (TEST.CEL.gif beside TEST.FLC.gif). Throws
// UsageError when two inputs would still give the same output.
std::vector<std::string> batchOutputs(const std::vector<std::string>& inputs,
                                      const std::string& folder, const std::string& extension);

int runBatch(const ConvertOptions& options, const ModuleLoader& module);
