// One conversion of flic convert: a FLIC file to one output, the frames
// chosen by --frame, --frames, --range and --every.
#pragma once

#include <string>

#include "writers/OutputFormat.h"

struct ConvertOptions;
class ModuleLoader;

struct ConvertJob {
  std::string input;
  std::string out;
  const OutputFormat* format = nullptr;  // a row of outputFormats()
  // A sequence format (png): out holds a %d field, one file per frame
  // (PngWriter::isPattern).
  // A batch's outputs never do: they are named after their inputs, % and all.
  bool pattern = false;
  bool progress = true;  // the progress bar of this file
  bool summary = true;   // the line saying what was written
};

// Checks the options against the output once, before any file is read;
// throws UsageError.
void checkConvertOptions(const ConvertOptions& options, const ConvertJob& job);

// Converts; answers the exit status or throws ToolError.
int convertFile(const ConvertJob& job, const ConvertOptions& options, const ModuleLoader& module);
