// flic convert: one FLIC file to one output, or many files into a folder.
#include <string>

#include "BatchConvert.h"
#include "Cli.h"
#include "Commands.h"
#include "ConvertJob.h"
#include "OutputFormat.h"
#include "hostlib/ToolError.h"

int runConvert(const Options& options, const ModuleLoader& module) {
  if (!options.to.empty() || !options.outDir.empty()) return runBatch(options, module);
  if (options.jobs) throw UsageError("--jobs is for several files with --to and --out-dir");
  if (options.operands.size() != 2)
    throw UsageError(options.operands.size() > 2
                         ? "several files need --to FORMAT and --out-dir DIR"
                         : "convert needs FILE and OUT");
  const std::string& out = options.operands[1];
  const OutputFormat format = formatOfPath(out, options.animated);
  checkConvertOptions(options, format, out);
  return convertFile(ConvertJob{options.operands[0], out, format, !options.quiet, true}, options,
                     module);
}
