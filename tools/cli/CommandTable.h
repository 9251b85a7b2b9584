// Every command of flic and its options, declared once: the parser, the
// help texts (and so the man page and the bash completion's commands and
// options, made from the help) all come from this table; the output formats
// from the format table (writers/OutputFormat.h). An option is bound to a
// field of its command's struct (convert/Options.h); the rules between two
// options of a command (one excludes or needs the other) are declared with
// the option and checked by the parser. A new option is one entry here plus
// its field.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "convert/Options.h"

class ModuleLoader;

// The options of one command line: those of the command given, or flic's
// own alone when none is.
using CommandOptions = std::variant<CommonOptions, InfoOptions, CheckOptions, ConvertOptions,
                                    SheetOptions, ThumbnailOptions, EncodeOptions, RepairOptions>;

// flic's own options, in whichever command's struct.
CommonOptions& commonOf(CommandOptions& options);
const CommonOptions& commonOf(const CommandOptions& options);

// A rule between this option and another of the same command, broken when
// both are given (excludes) or when this one is given without the other
// (needs).
struct OptionRule {
  enum class Kind { excludes, needs };
  Kind kind;
  std::string other;    // the other option's long name: "--fps"
  std::string message;  // what the user is told
};

struct OptionSpec {
  std::string names;      // CLI11's form: "--frames" or "-f,--format"
  std::string valueName;  // "K", "PATH", ...; empty for a flag
  std::string help;       // help lines, '\n' between them
  // Converts and stores the value ("" for a flag) in the command's struct;
  // throws UsageError with the message the user sees when the value is bad.
  std::function<void(CommandOptions&, const std::string&)> apply;
  std::vector<OptionRule> rules;

  OptionSpec excluding(std::string other, std::string message) &&;
  OptionSpec needing(std::string other, std::string message) &&;
};

// How a command runs: the struct its options go to, and the function
// that takes it (answering flic's exit status or throwing ToolError).
class CommandRunner {
 public:
  CommandRunner() = default;  // flic itself: no run of its own
  // Implicit, so that the table names the command's function alone.
  template <class Options>
  CommandRunner(int (*command)(const Options&, const ModuleLoader&))
      : make_([] { return CommandOptions(std::in_place_type<Options>); }),
        run_([command](const CommandOptions& options, const ModuleLoader& module) {
          return command(std::get<Options>(options), module);
        }) {}

  // The command's struct, every option unset.
  CommandOptions options() const { return make_(); }
  int operator()(const CommandOptions& options, const ModuleLoader& module) const {
    return run_(options, module);
  }

 private:
  std::function<CommandOptions()> make_ = [] { return CommandOptions(); };
  std::function<int(const CommandOptions&, const ModuleLoader&)> run_;
};

struct CommandSpec {
  std::string name;      // "" for flic itself
  std::string operands;  // "FILE OUT", for the usage line
  std::string summary;   // one line in flic's own help
  std::string about;     // help text before the options
  std::string after;     // help text after the options (may be empty)
  std::vector<OptionSpec> options;
  CommandRunner run;
};

// flic itself first (its options are those of every command), then the
// commands in the order the help lists them.
const std::vector<CommandSpec>& commandTable();

// The command of that name, or null (flic itself for "").
const CommandSpec* findCommand(const std::string& name);

// "--format" of "-f,--format": the name messages give, the last one.
std::string longNameOf(const std::string& names);

// What follows an option's name when its value is empty: " needs a path"
// for a PATH, else " needs a value".
std::string needsValue(const std::string& valueName);
