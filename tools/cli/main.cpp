// flic: the command-line host of the FLIC reader module.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "Cli.h"
#include "CommandTable.h"
#include "StandardOutput.h"
#include "hostlib/HostError.h"
#include "hostlib/ModuleLoader.h"
#include "writers/OutputFile.h"
#include "writers/ToolError.h"
#include "writers/WriteError.h"

namespace {

// Where the module is when no --module names one.
std::string modulePath(const CommonOptions& options) {
  return options.modulePath.empty() ? ModuleLoader::defaultPath(FLIC_INSTALLED_MODULE_DIR)
                                    : options.modulePath;
}

// Prints flic's own version first, so a module that cannot be loaded changes only the second line:
// its HostError is caught here and the status stays kExitOk.
int printVersion(const CommonOptions& options) {
  std::printf("flic %s\n", FLIC_VERSION);
  const std::string path = modulePath(options);
  try {
    ModuleLoader module(path);
    const char* service = module.identify(0);
    const char* reader = module.identify(1);
    // identify may answer null, which must not reach %s, so a question mark stands in.
    std::printf("module %s: %s, %s\n", path.c_str(), service != nullptr ? service : "?",
                reader != nullptr ? reader : "?");
  } catch (const HostError& error) {
    std::printf("module: not loaded (%s)\n", error.what());
  }
  return kExitOk;
}

// What a command printed (info, check, help) is lost when standard output
// cannot take it: that fails the run (status 1) with the reason.
int withStandardOutput(int status) {
  // Asked after the command has printed. A failure found here replaces the status the command
  // gave, even an error's.
  const int reason = standardOutputFailure();
  if (reason == 0) return status;
  std::fprintf(stderr, "flic: %s\n",
               cannotWriteText("standard output", std::strerror(reason)).c_str());
  return kExitUnreadable;
}

int usageFailure(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
               commandName(command).c_str(), message.c_str(), commandName(command).c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Declared outside the try because the code after it and the handlers below still use the parsed
  // line.
  CommandLine line;
  try {
    line = parseArguments(argc, argv);
  } catch (const CommandLineError& error) {
    return usageFailure(error.command, error.what());
  }
  const CommonOptions& options = commonOf(line.options);
  // Help is answered before the module is loaded, so it works where no module is installed.
  if (options.help) {
    std::fputs(helpText(line.command).c_str(), stdout);
    return withStandardOutput(kExitOk);
  }
  if (options.version) return withStandardOutput(printVersion(options));
  // Without a command the general help goes to stderr with kExitUsage, while --help prints to
  // stdout and succeeds.
  if (line.command.empty()) {
    std::fputs(helpText("").c_str(), stderr);
    return kExitUsage;
  }

  // Comes before the command runs, so the cleanup is in place before a command starts an output.
  OutputFile::installSignalCleanup();
  try {
    const ModuleLoader module(modulePath(options));
    return withStandardOutput(findCommand(line.command)->run(line.options, module));
  } catch (const HostError& error) {  // the module cannot be loaded
    std::fprintf(stderr, "flic: %s\n", error.what());
    return kExitUnreadable;
  } catch (const UsageError& error) {
    // A command can still find a usage error once it runs; it is reported just like one from
    // parseArguments.
    return usageFailure(line.command, error.what());
  } catch (const ToolError& error) {
    std::fprintf(stderr, "flic: %s\n", error.what());
    return error.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "flic: out of memory\n");
    return kExitUnreadable;
  } catch (const std::exception& error) {
    // std::exception is the base of std::bad_alloc, so this handler has to come after that one.
    std::fprintf(stderr, "flic: %s\n", error.what());
    return kExitUnreadable;
  }
}
