// flic convert: one FLIC file to one output, or many files into a folder.
#include <string>

#include "BatchConvert.h"
#include "Cli.h"
#include "Commands.h"
#include "ConvertJob.h"
#include "OutputFormat.h"
#include "hostlib/ToolError.h"

// Either --to or --out-dir alone is enough to hand over to runBatch; what remains is exactly one
// input and one output.
int runConvert(const Options& options, const ModuleLoader& module) {
  if (!options.to.empty() || !options.outDir.empty()) return runBatch(options, module);
  if (options.jobs) throw UsageError("--jobs is for several files with --to and --out-dir");
  try {
    requireOperands(options, 2, 2, "FILE and OUT");
  } catch (const UsageError& error) {
    // Three or more operands suggest a batch was meant, so only then does the message gain the
    // hint.
    if (options.operands.size() <= 2) throw;
    throw UsageError(std::string(error.what()) +
                     "; several files need --to FORMAT and --out-dir DIR");
  }
  const std::string& out = options.operands[1];
  OutputFormat format = OutputFormat::rgb;
  if (options.format.empty()) {
    format = formatOfPath(out);
  } else {
    // The message of formatNamed lists file extensions; this one names the option instead.
    try {
      format = formatNamed(options.format);
    } catch (const UsageError&) {
      throw UsageError("--format " + options.format +
                       ": the formats are gif, apng, webp, mp4, webm, png or rgb");
    }
  }
  // Applies whether png came from the path or from --format, and before the options are checked
  // against the format.
  if (format == OutputFormat::png && options.animated) format = OutputFormat::apng;
  checkConvertOptions(options, format, out);
  return convertFile(ConvertJob{options.operands[0], out, format, !options.quiet, true}, options,
                     module);
}
