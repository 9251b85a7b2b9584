// The command line: subcommands, options and help texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Frames first to last of the played sequence (1-based, inclusive); no
// last = up to the file's last frame.
struct FrameRange {
  std::uint32_t first = 1;
  std::optional<std::uint32_t> last;
};

struct Options {
  std::string command;  // "info", "convert", "sheet"; empty for flic alone
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;
  bool stamp = false;
  std::string modulePath;
  std::optional<std::uint32_t> frame;
  std::optional<std::uint32_t> frames;
  std::optional<std::uint32_t> columns;
  std::optional<std::uint32_t> every;
  std::optional<double> scale;
  // convert: frames, outputs and batches
  std::optional<FrameRange> range;
  bool animated = false;
  std::optional<std::uint32_t> quality;
  std::optional<std::uint32_t> crf;
  std::string to;
  std::string outDir;
  std::optional<std::uint32_t> jobs;
};

// Throws UsageError for an unknown command or option, a missing or bad
// value, or an option that the command does not take.
Options parseArguments(int argc, const char* const* argv);

// The command named on a command line that may not parse, or "".
std::string commandOf(int argc, const char* const* argv);

// The help of a command, or of flic itself for an empty name.
std::string helpText(const std::string& command);

// "flic" or "flic convert", for messages.
std::string commandName(const std::string& command);
