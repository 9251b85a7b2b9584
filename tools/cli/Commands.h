// The subcommands. Each answers flic's exit status or throws
// ToolError.
#pragma once

#include "convert/Options.h"

class ModuleLoader;

int runInfo(const InfoOptions& options, const ModuleLoader& module);
int runConvert(const ConvertOptions& options, const ModuleLoader& module);
int runSheet(const SheetOptions& options, const ModuleLoader& module);
int runCheck(const CheckOptions& options, const ModuleLoader& module);
int runThumbnail(const ThumbnailOptions& options, const ModuleLoader& module);
int runEncode(const EncodeOptions& options, const ModuleLoader& module);
int runRepair(const RepairOptions& options, const ModuleLoader& module);
// flic check --deep: the repair's scan of each file, reported.
int runDeepCheck(const CheckOptions& options, const ModuleLoader& module);
