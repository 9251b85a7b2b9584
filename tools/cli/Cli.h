// The command line: parsing (with CLI11, from the table of CommandTable.h)
// and the help texts.
#pragma once

#include <string>

#include "CommandTable.h"
#include "writers/ToolError.h"

// A usage error, with the command it concerns ("" for flic itself) so that
// the message and the pointer to the help name the right one.
class CommandLineError : public UsageError {
 public:
  CommandLineError(std::string commandName, const std::string& message)
      : UsageError(message), command(std::move(commandName)) {}
  std::string command;
};

// What a command line asks for: the command ("" for flic alone; for "flic
// help COMMAND", the command whose help is asked for) and its options.
struct CommandLine {
  std::string command;
  CommandOptions options;
};

// Throws CommandLineError for an unknown command or option, a missing or
// bad value, an option that the command does not take, or two options that
// the command's table says cannot go together.
CommandLine parseArguments(int argc, const char* const* argv);

// The help of a command, or of flic itself for an empty name.
std::string helpText(const std::string& command);

// "flic" or "flic convert", for messages.
std::string commandName(const std::string& command);

// Checks the number of operands: throws UsageError "needs WHAT; given ..."
// naming what was given, when there are fewer than least or more than most.
void requireOperands(const CommonOptions& options, std::size_t least, std::size_t most,
                     const std::string& what);
