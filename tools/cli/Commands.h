// The subcommands. Each answers flic's exit status or throws
// ToolError.
#pragma once

struct Options;
class ModuleLoader;

int runInfo(const Options& options, const ModuleLoader& module);
int runConvert(const Options& options, const ModuleLoader& module);
int runSheet(const Options& options, const ModuleLoader& module);
int runCheck(const Options& options, const ModuleLoader& module);
int runThumbnail(const Options& options, const ModuleLoader& module);
int runEncode(const Options& options, const ModuleLoader& module);
int runRepair(const Options& options, const ModuleLoader& module);
// flic check --deep: the repair's scan of each file, reported.
int runDeepCheck(const Options& options, const ModuleLoader& module);
