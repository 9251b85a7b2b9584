// flic convert: one FLIC file to one output, or many files into a folder.
#include <optional>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "convert/BatchConvert.h"
#include "convert/ConvertJob.h"
#include "convert/OutputFolder.h"
#include "convert/OutputPolicy.h"
#include "writers/OutputFormat.h"
#include "writers/PngWriter.h"
#include "writers/ToolError.h"

int runConvert(const ConvertOptions& options, const ModuleLoader& module) {
  // FILE OUT --out-dir DIR is one conversion into the folder; without OUT,
  // or with --to, a batch.
  const bool intoFolder =
      !options.outDir.empty() && options.to.empty() && options.operands.size() == 2;
  if (!intoFolder && (!options.to.empty() || !options.outDir.empty()))
    return runBatch(options, module);
  if (options.jobs) throw UsageError("--jobs is for several files with --to and --out-dir");
  try {
    requireOperands(options, 2, 2, "FILE and OUT");
  } catch (const UsageError& error) {
    if (options.operands.size() <= 2) throw;
    throw UsageError(std::string(error.what()) +
                     "; several files need --to FORMAT and --out-dir DIR");
  }
  const OutputFormat* format = nullptr;
  if (options.format.empty()) {
    try {
      format = &formatOfPath(options.operands[1]);
    } catch (const UsageError& error) {
      if (!intoFolder) throw;
      throw UsageError(std::string(error.what()) + "; several files need --to FORMAT");
    }
  } else {
    try {
      format = &formatNamed(options.format);
    } catch (const UsageError&) {
      throw UsageError("--format " + options.format + ": the formats are " +
                       formatNames("", ", ", " or "));
    }
  }
  format = &animatedForm(*format, options.animated);
  const std::string named =
      intoFolder ? insideOutputFolder(options.outDir, options.operands[1]) : options.operands[1];
  // A sequence's name (a PNG's) is read as a pattern: %d numbers the
  // files, %% is a %.
  const bool pattern = format->sequence && PngWriter::isPattern(named);
  const ConvertJob job{.input = options.operands[0],
                       .out = format->sequence && !pattern ? PngWriter::unescaped(named) : named,
                       .format = format,
                       .pattern = pattern,
                       .progress = !options.quiet,
                       .summary = true};
  checkConvertOptions(options, job);
  if (intoFolder) makeOutputFolder(options.outDir);
  if (const std::optional<int> skipped = skippedStatus(
          mayWrite(job.out, job.pattern, {job.input}, options.overwrite, options.quiet)))
    return *skipped;
  return convertFile(job, options, module);
}
