// Every command of flic and its options, declared once: the parser, the
// help texts (and so the man page and the bash completion, made from the
// help) all come from this table. A new option is one entry here plus the
// field of Options it sets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/Options.h"

class ModuleLoader;

struct OptionSpec {
  std::string names;      // CLI11's form: "--frames" or "-f,--format"
  std::string valueName;  // "K", "PATH", ...; empty for a flag
  std::string help;       // help lines, '\n' between them
  // Converts and stores the value ("" for a flag); throws UsageError with
  // the message the user sees when the value is bad.
  std::function<void(Options&, const std::string&)> apply;
};

struct CommandSpec {
  std::string name;      // "" for flic itself
  std::string operands;  // "FILE OUT", for the usage line
  std::string summary;   // one line in flic's own help
  std::string about;     // help text before the options
  std::string after;     // help text after the options (may be empty)
  std::vector<OptionSpec> options;
  // Runs the command: answers flic's exit status or throws ToolError.
  int (*run)(const Options&, const ModuleLoader&) = nullptr;
};

// flic itself first (its options are those of every command), then the
// commands in the order the help lists them.
const std::vector<CommandSpec>& commandTable();

// The command of that name, or null (flic itself for "").
const CommandSpec* findCommand(const std::string& name);

// What follows an option's name when its value is empty: " needs a path"
// for a PATH, else " needs a value".
std::string needsValue(const std::string& valueName);
