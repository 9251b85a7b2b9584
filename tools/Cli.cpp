/*
 * Turns the command line into an Options value and supplies the usage texts. parseArguments goes
 * over the words once to separate command, operands and options by the kOptions table, then goes
 * over the collected options to check them against the command and convert their values. Splitting
 * the work this way lets an option stand before the command it belongs to. Wrong input is reported
 * by throwing UsageError, so a caller gets a complete Options or none. The number of operands is
 * not checked here.
 */
#include "Cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hostlib/ToolError.h"

namespace {

// Only none changes how words are read; number, decimal and text all take a value in the same way.
// The conversion itself is chosen by option name in parseArguments.
enum class Value { none, number, decimal, text };

struct OptionRule {
  const char* name;
  char shortName;
  Value value;
  const char* commands;  // "" = every command and flic itself, else names split by spaces
};

// A row here makes an option known to the parser, but it has no effect until the second loop of
// parseArguments also handles its name. The usage texts are separate and have to be kept in step
// by hand.
constexpr OptionRule kOptions[] = {
    {"help", 'h', Value::none, ""},
    {"version", 'V', Value::none, ""},
    {"quiet", 'q', Value::none, ""},
    {"module", '\0', Value::text, ""},
    {"json", '\0', Value::none, "info"},
    {"frame", '\0', Value::number, "convert"},
    {"frames", '\0', Value::number, "convert"},
    {"stamp", '\0', Value::none, "convert"},
    {"columns", '\0', Value::number, "sheet"},
    {"every", '\0', Value::number, "sheet convert"},
    {"scale", '\0', Value::decimal, "sheet convert"},
    {"range", '\0', Value::text, "convert"},
    {"animated", '\0', Value::none, "convert"},
    {"quality", '\0', Value::text, "convert"},
    {"crf", '\0', Value::text, "convert"},
    {"to", '\0', Value::text, "convert"},
    {"out-dir", '\0', Value::text, "convert"},
    {"jobs", 'j', Value::number, "convert"},
};

// Both sides are padded with spaces so that only whole names match: "convert" is found in " sheet
// convert ", "conv" is not. An empty command searches for two spaces in a row and so matches no
// rule that names commands.
bool takenBy(const OptionRule& rule, const std::string& command) {
  const std::string names = std::string(" ") + rule.commands + " ";
  return names.find(" " + command + " ") != std::string::npos;
}

constexpr const char* kCommands[] = {"info", "convert", "sheet"};

bool isCommand(const std::string& word) {
  for (const char* command : kCommands)
    if (word == command) return true;
  return false;
}

// Accepts 1 to 4294967295. The digit test comes first because strtoull would also take leading
// blanks and a sign, and would turn "-1" into a huge value. errno catches numbers too long even
// for 64 bits, and the last comparison those that do not fit the 32-bit result.
std::uint32_t parseCount(const std::string& option, const std::string& text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  if (!digits || errno != 0 || value == 0 || value > 0xFFFFFFFFull)
    throw UsageError("--" + option + " needs a whole number of 1 or more, not '" + text + "'");
  return static_cast<std::uint32_t>(value);
}

double parseScale(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "2x" leaves end on the x and is refused.
  // It also reads "nan" and "inf"; NaN would pass both range comparisons, which is why isfinite is
  // asked as well.
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value) ||
      value <= 0.0 || value > 16.0)
    throw UsageError("--" + option + " needs a number above 0 and at most 16, not '" + text + "'");
  return value;
}

std::uint32_t parseBounded(const std::string& option, const std::string& text, std::uint32_t low,
                          std::uint32_t high) {
  // At most nine digits are let through, so the value is no more than 999999999 and fits unsigned
  // long even where that has 32 bits. That is why errno is not needed here, unlike in parseCount.
  // Leading zeros count towards the nine.
  const bool digits = !text.empty() && text.size() < 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
  if (!digits || value < low || value > high)
    throw UsageError("--" + option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  return static_cast<std::uint32_t>(value);
}

// "A-B" or "A-": frames A to B, or from A to the last frame.
FrameRange parseRange(const std::string& text) {
  // The split is at the first dash, so "3-4-5" leaves "4-5" as the last frame, which parseCount
  // refuses. A dash at position 0 means the first frame is absent, which is not allowed.
  const std::size_t dash = text.find('-');
  const std::string bad = "--range needs FIRST-LAST or FIRST- (frames from 1), not '" + text + "'";
  if (dash == std::string::npos || dash == 0) throw UsageError(bad);
  FrameRange range;
  try {
    range.first = parseCount("range", text.substr(0, dash));
    // For "5-" the dash is the final character, so last stays unset and means up to the last
    // frame.
    if (dash + 1 < text.size()) range.last = parseCount("range", text.substr(dash + 1));
  } catch (const UsageError&) {
    // Replaces the message of parseCount, which would quote only one half, with one that shows the
    // whole range and the expected form.
    throw UsageError(bad);
  }
  // Equal ends are allowed: "7-7" is the single frame 7.
  if (range.last && *range.last < range.first)
    throw UsageError("--range " + text + ": the last frame comes before the first");
  return range;
}

// An option as found in the first pass, with its value still as text. rule points into kOptions,
// which lives as long as the program, so the pointer stays valid.
struct Given {
  const OptionRule* rule;
  std::string value;
};

const OptionRule* findLong(const std::string& name) {
  for (const OptionRule& rule : kOptions)
    if (name == rule.name) return &rule;
  return nullptr;
}

const OptionRule* findShort(char name) {
  // Rows without a short form hold '\0', which must not count as a letter.
  for (const OptionRule& rule : kOptions)
    if (rule.shortName != '\0' && rule.shortName == name) return &rule;
  return nullptr;
}

}  // namespace

// Finds the first word that is a command name without parsing options, so it does not throw on a
// line that parseArguments refuses: "flic --bogus convert a" still gives "convert". It does not
// tell option values from other words.
std::string commandOf(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (isCommand(argv[i])) return argv[i];
  return "";
}

std::string commandName(const std::string& command) {
  return command.empty() ? "flic" : "flic " + command;
}

// Options and operands may be mixed in any order. When an option is repeated the later value wins:
// "--every 2 --every 3" gives 3.
Options parseArguments(int argc, const char* const* argv) {
  Options options;
  std::vector<Given> given;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!optionsEnd && word == "--") {
      optionsEnd = true;
      continue;
    }
    // A lone "-" is shorter than two characters and so counts as an operand, which lets it name
    // standard output. After "--" every word comes here, even one that starts with a dash.
    if (optionsEnd || word.size() < 2 || word[0] != '-') {
      // The first word that is not an option has to be the command. "help" is special only in this
      // position; after a command it is an ordinary operand, such as a file of that name.
      if (options.command.empty() && options.operands.empty()) {
        if (word == "help") {  // "flic help convert" is "flic convert --help"
          options.help = true;
          continue;
        }
        if (!isCommand(word)) throw UsageError("unknown command '" + word + "'");
        options.command = word;
      } else {
        options.operands.push_back(word);
      }
      continue;
    }
    const OptionRule* rule = nullptr;
    std::string value;
    bool hasValue = false;
    if (word[1] == '-') {
      // Splits at the first equals sign: in "--every=3" it is at index 7, so the name is the 5
      // characters from index 2. Later signs stay in the value, so "--out-dir=a=b" gives "a=b".
      const std::size_t equals = word.find('=');
      const std::string name =
          word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      rule = findLong(name);
      if (rule == nullptr) throw UsageError("unknown option '--" + name + "'");
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
        hasValue = true;
      }
    } else {
      // A short option is exactly a dash and one letter. Joined forms such as "-j4" or "-qh" are
      // refused; the value of -j is the next word.
      if (word.size() != 2 || (rule = findShort(word[1])) == nullptr)
        throw UsageError("unknown option '" + word + "'");
    }
    if (rule->value == Value::none) {
      if (hasValue) throw UsageError("--" + std::string(rule->name) + " takes no value");
    } else if (!hasValue) {
      if (i + 1 >= argc) throw UsageError("--" + std::string(rule->name) + " needs a value");
      // Takes the next word whatever it looks like, so "--module --quiet" uses "--quiet" as the
      // path. Moving i on keeps that word from being read again as an option or operand.
      value = argv[++i];
    }
    given.push_back(Given{rule, value});
  }

  // This has to wait until all words are read, since the command may follow its options, as in
  // "flic --json info a.fli". Unknown options and absent values have already been reported by
  // then.
  for (const Given& option : given) {
    const std::string name = option.rule->name;
    if (*option.rule->commands != '\0' && !takenBy(*option.rule, options.command))
      throw UsageError("--" + name + " is an option of 'flic " + option.rule->commands + "'" +
                       (options.command.empty() ? "" : ", not of 'flic " + options.command + "'"));
    if (name == "help") options.help = true;
    if (name == "version") options.version = true;
    if (name == "quiet") options.quiet = true;
    if (name == "module") {
      // Reached by "--module=" or by an empty word, which both count as a given value in the first
      // loop.
      if (option.value.empty()) throw UsageError("--module needs a path");
      options.modulePath = option.value;
    }
    if (name == "json") options.json = true;
    if (name == "stamp") options.stamp = true;
    if (name == "frame") options.frame = parseCount(name, option.value);
    if (name == "frames") options.frames = parseCount(name, option.value);
    if (name == "columns") options.columns = parseCount(name, option.value);
    if (name == "every") options.every = parseCount(name, option.value);
    if (name == "scale") options.scale = parseScale(name, option.value);
    if (name == "range") options.range = parseRange(option.value);
    if (name == "animated") options.animated = true;
    if (name == "quality") options.quality = parseBounded(name, option.value, 0, 100);
    // 63 is the wider of the two limits in the usage text, the one for VP9. The format is not
    // looked at here, so 55 passes whatever the output is.
    if (name == "crf") options.crf = parseBounded(name, option.value, 0, 63);
    if (name == "to") options.to = option.value;
    if (name == "out-dir") options.outDir = option.value;
    if (name == "jobs") options.jobs = parseCount(name, option.value);
  }
  return options;
}

// Any name other than info, convert and sheet, including the empty one, gets the general text at
// the end. The texts are raw strings, so their line breaks and indentation are shown exactly as
// typed.
std::string helpText(const std::string& command) {
  if (command == "info")
    return R"(usage: flic info [--json] FILE...

Describes FLIC files: format, width and height, frame count, delay between
frames (ms and frames per second), pixel aspect, compression name and the
size of the postage stamp, if the file has one.

  --json        one JSON object per file and line, with the keys file,
                format, width, height, frames, delay_ms, fps, aspect
                ([x, y]), compression, bits and stamp (null or [w, h])
)";
  if (command == "convert")
    return R"(usage: flic convert [OPTIONS] FILE OUT
       flic convert [OPTIONS] FILE... --to FORMAT --out-dir DIR [--jobs N]

Writes frames of FILE in the format that OUT's extension names:
  .gif          animated GIF, looping forever; repeated frames are merged
                into one longer delay, and no image shows under 2 cs
                (browsers slow shorter delays to 10 cs): a frame due
                sooner is merged into the one before, keeping the total
  .apng         animated PNG (also .png with --animated): lossless, exact
                delays as fractions of a second, looping forever
  .webp         animated WebP, lossless (--quality Q for lossy), frame
                times in whole ms on the exact clock
  .mp4 .webm    H.264 or VP9 video, yuv420p, at the exact frame rate
  .png          an 8-bit palette PNG of one frame (--frame, default 1); with
                a %d or %04d in OUT, one PNG per frame numbered from 1,
                e.g. frames/%04d.png
  .rgb          raw RGB24 frames back to back (like ffmpeg -f rawvideo
                -pix_fmt rgb24); OUT "-" writes to standard output
A file's delay of 0 ("as fast as possible") is shown as 1/50 s a frame in
every timed format. The pixel aspect goes into GIF, PNG, APNG and video.

Frames:
  --frames K    write K frames, following the file round its loop
                (default: the file's frame count); not for a single .png
  --range A-B   frames A to B of the played sequence (from 1; past the
                last frame it follows the loop); A- runs to the last frame
  --every N     only every Nth frame from the first written, each shown
                N times as long
  --frame N     the frame for a single .png (default 1)
  --stamp       write the postage stamp instead of the image, in its
                six-cube palette; fails when the file has none

Formats:
  --quality Q   WebP: lossy at quality 0-100
  --crf N       video: constant rate factor (H.264 0-51, default 18;
                VP9 0-63, default 31)
  --scale N     video: scale by the whole factor N, nearest neighbour
                (default: 1 from 480 rows up, else the smallest even
                factor giving at least 480 rows); odd sizes are padded

Several files:
  --to FORMAT   the format for every FILE: gif, apng, webp, mp4, webm,
                png, rgb; each output is DIR/NAME.FORMAT
  --out-dir DIR the folder for the outputs
  --jobs N, -j  files converted at once (default: one per core)
Each file's errors are reported and the others still converted; the
exit status is the worst: 1 over 3 over 0.

The output appears only when complete. When the reader stops at a damaged
frame, the output keeps the frames before it and flic exits with status 3.
)";  if (command == "sheet")
    return R"(usage: flic sheet [OPTIONS] FILE OUT.png

Draws a contact sheet: the frames of FILE in a grid, each labelled with its
frame number, as an RGB PNG.

  --columns N   cells per row (default: a grid about as wide as tall)
  --every N     take every Nth frame: 1, 1+N, 1+2N, ... (default 1)
  --scale X     scale each frame by X, above 0 and at most 16 (default:
                1, or smaller so that a frame is at most 200 pixels wide)
)";
  return R"(usage: flic [--module PATH] [--quiet] COMMAND [OPTIONS] ARGUMENTS
       flic --help | --version

Reads FLIC animations (.fli, .flc) through the FLIC reader module.

Commands:
  info FILE...          describe FLIC files
  convert FILE OUT      write frames as .gif, .apng, .webp, .mp4, .webm,
                        .png or .rgb
  sheet FILE OUT.png    draw a contact sheet of the frames

Options for every command:
  --module PATH         the reader module to load (default: dovezuzada70.so
                        beside flic, or in ../module)
  --quiet, -q           no summary and no progress bar
  --help, -h            help for flic or for a command
  --version, -V         versions of flic and of the module

Run 'flic COMMAND --help' for the options of a command.

Exit status: 0 done; 1 a file that is not FLIC or cannot be read, or an
output that cannot be written; 2 wrong usage; 3 the reader stopped at a
damaged frame (the output keeps the frames before it).
)";
}
