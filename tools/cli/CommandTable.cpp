/*
 * Builds the table that drives flic's command line: one row per command, holding its help texts,
 * its options and its runner. Each option carries a setter that turns the typed text into a value,
 * stores it in the command's options struct, and throws UsageError on text it refuses. The parser
 * in Cli.cpp declares options to CLI11 from these rows, fills the options variant with the chosen
 * command's struct, runs the setters of the options given and then tests the rules between them.
 * That order matters, because a setter reaches into the struct its own command uses. The table is
 * built on first use and then stays put, so the parser and the help keep pointers into it.
 */
#include "CommandTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "Commands.h"
#include "FrameTimeOption.h"
#include "writers/OutputFormat.h"
#include "writers/ToolError.h"

namespace {

// Reads a whole number from 1 to 4294967295. Zero, signs, blanks and trailing letters are all
// refused with the same message, while leading zeros pass: "007" gives 7.
std::uint32_t parseCount(const std::string& option, const std::string& text) {
  // The digits are checked first because strtoull itself skips leading blanks and takes a sign:
  // "-1" would come back as a huge positive number and "12x" as 12.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // strtoull sets errno on overflow but never clears it, so a value left by an earlier call would
  // make good text look bad.
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  // Text too long for 64 bits shows up in errno; the comparison catches what fits 64 bits but not
  // 32, such as 4294967296. Only then does the cast below keep the value whole.
  if (!digits || errno != 0 || value == 0 || value > 0xFFFFFFFFull)
    throw UsageError(option + " needs a whole number of 1 or more, not '" + text + "'");
  return static_cast<std::uint32_t>(value);
}

// Reads a decimal factor above 0 and up to 16 inclusive, in any notation strtod knows: "0.5", "2"
// and "1e1" (10) all pass.
double parseScale(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so anything but the end of the string there
  // means trailing text, as in "2x". The isfinite test is needed for "nan", which compares false
  // against both bounds and would otherwise get through.
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value) ||
      value <= 0.0 || value > 16.0)
    throw UsageError(option + " needs a number above 0 and at most 16, not '" + text + "'");
  return value;
}

// Reads a whole number from low to high, both included; 0 is accepted when low is 0. The caller
// passes the option's name so that the message can quote it along with the bounds.
std::uint32_t parseBounded(const std::string& option, const std::string& text, std::uint32_t low,
                           std::uint32_t high) {
  // At most nine digits keeps the number at 999999999 or less, which fits an unsigned long of 32
  // bits, so no errno test is needed. It also means that a high above 999999999 could never be
  // reached, and that "0000000001" is refused for its length although its value is 1.
  const bool digits = !text.empty() && text.size() < 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
  if (!digits || value < low || value > high)
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  return static_cast<std::uint32_t>(value);
}

// "A-B" or "A-": frames A to B, or from A to the last frame.
FrameRange parseRange(const std::string& text) {
  // The first dash splits the text. "3-7" gives first 3 and last 7; "3-" leaves last unset, which
  // stands for the end of the file; "3" has no dash and "-7" has nothing before it, so both are
  // refused.
  const std::size_t dash = text.find('-');
  const std::string bad = "--range needs FIRST-LAST or FIRST- (frames from 1), not '" + text + "'";
  if (dash == std::string::npos || dash == 0) throw UsageError(bad);
  FrameRange range;
  // parseCount would complain about a single number; its error is replaced by one that shows the
  // whole A-B form. "3-7-9" also ends here, since the part after the first dash, "7-9", is not all
  // digits.
  try {
    range.first = parseCount("--range", text.substr(0, dash));
    if (dash + 1 < text.size()) range.last = parseCount("--range", text.substr(dash + 1));
  } catch (const UsageError&) {
    throw UsageError(bad);
  }
  // Equal ends are allowed: "5-5" is frame 5 alone. Only "7-3" and the like are refused, with a
  // message of their own because the form itself is right.
  if (range.last && *range.last < range.first)
    throw UsageError("--range " + text + ": the last frame comes before the first");
  return range;
}

// Splits X:Y or X/Y at the first separator and reads both sides as 16-bit numbers. Zero is
// accepted on either side, so "0:0" passes. A second separator, as in "4:3:2", lands in the
// right-hand part and fails the digit test.
std::pair<std::uint16_t, std::uint16_t> parseAspect(const std::string& text) {
  const std::size_t colon = text.find_first_of(":/");
  const std::string bad =
      "--aspect needs X:Y, each a whole number from 0 to 65535, not '" + text + "'";
  if (colon == std::string::npos) throw UsageError(bad);
  const std::string a = text.substr(0, colon);
  const std::string b = text.substr(colon + 1);
  // The order of the tests keeps std::stoul from throwing: it is reached only with one to five
  // digits, at most 99999, and that is then held against 65535. The casts below rely on both parts
  // having passed here.
  for (const std::string& part : {a, b})
    if (part.empty() || part.size() > 5 ||
        part.find_first_not_of("0123456789") != std::string::npos || std::stoul(part) > 65535)
      throw UsageError(bad);
  return {static_cast<std::uint16_t>(std::stoul(a)), static_cast<std::uint16_t>(std::stoul(b))};
}

// Takes exactly one digit, so "10" and "06" are refused for their length. The result is the
// digit's distance from '0': '6' gives 6.
int parseCompression(const std::string& option, const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    throw UsageError(option + " needs a level from 0 to 9, not '" + text + "'");
  return text[0] - '0';
}

// A decode limit: a whole number of pixels, or "none" (0) for no limit.
std::uint64_t parsePixelLimit(const std::string& option, const std::string& text) {
  // Only the word "none" yields 0. A typed "0" is refused further down, so a stored 0 always means
  // that the user asked for no limit.
  if (text == "none") return 0;
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  // No upper bound is tested beyond errno, since the result is as wide as the field:
  // 18446744073709551615 passes and one more overflows.
  if (!digits || errno != 0 || value == 0)
    throw UsageError(option + " needs a number of pixels of 1 or more, or 'none', not '" + text +
                     "'");
  return value;
}

// Option makers for the options of C (a command's struct, or CommonOptions
// for flic's own, which every command's struct holds): each names the
// field of C it sets, so that a field of another command's struct does not
// compile. A command lists only makers of its own C (its runner takes C).
template <class C>
struct Bind {
  // Finds the struct a setter writes to. For CommonOptions it goes through commonOf, which works
  // whichever command's struct the variant holds. For a command's own struct std::get throws
  // std::bad_variant_access if the variant holds another one, so parseArguments assigns
  // run.options() of the chosen command before it applies any setter.
  static C& target(CommandOptions& options) {
    if constexpr (std::is_same_v<C, CommonOptions>)
      return commonOf(options);
    else
      return std::get<C>(options);
  }

  // The maker that the others go through. It hides a setter written for C behind one that takes
  // the whole CommandOptions variant, so rows of different commands share one OptionSpec type. An
  // empty valueName makes the option a flag: declare() in Cli.cpp tests exactly that. The trailing
  // empty braces are the rules, which excluding() and needing() fill afterwards.
  static OptionSpec option(std::string names, std::string valueName, std::string help,
                           std::function<void(C&, const std::string&)> set) {
    return {std::move(names),
            std::move(valueName),
            std::move(help),
            [set = std::move(set)](CommandOptions& options, const std::string& value) {
              // The target is looked up on each call, not when the option is made: the table
              // exists before any options struct, and one table serves every parse.
              C& into = target(options);
              set(into, value);
            },
            {}};
  }

  // A flag can only turn its field on, so giving it twice changes nothing. The text passed to the
  // setter is ignored; parseArguments has already refused something like "--json=yes".
  static OptionSpec flag(std::string names, std::string help, bool C::*field) {
    return option(std::move(names), "", std::move(help),
                  [field](C& options, const std::string&) { options.*field = true; });
  }

  // A count of 1 or more. The field is optional and stays empty unless the option is given, so the
  // command can tell its own default from a number the user typed.
  static OptionSpec count(std::string names, std::string valueName, std::string help,
                          std::optional<std::uint32_t> C::*field) {
    // Taken before names is moved into option() below; afterwards the string could no longer be
    // relied on. Messages quote the long name even when the short one was typed: "-j 0" is
    // answered with "--jobs needs a whole number...".
    const std::string longName = longNameOf(names);
    return option(std::move(names), std::move(valueName), std::move(help),
                  [field, longName](C& options, const std::string& value) {
                    options.*field = parseCount(longName, value);
                  });
  }

  // Like count, but with limits of its own, both inclusive and copied into the setter. This is the
  // maker to use where 0 is a valid value, as with --quality or --loop of convert.
  static OptionSpec bounded(std::string names, std::string valueName, std::string help,
                            std::uint32_t low, std::uint32_t high,
                            std::optional<std::uint32_t> C::*field) {
    const std::string longName = longNameOf(names);
    return option(std::move(names), std::move(valueName), std::move(help),
                  [field, longName, low, high](C& options, const std::string& value) {
                    options.*field = parseBounded(longName, value, low, high);
                  });
  }

  // Stores the text as it is, apart from refusing an empty one. Text with a fixed set of values
  // needs a check elsewhere; --profile, for one, has its own setter.
  static OptionSpec text(std::string names, std::string valueName, std::string help,
                         std::string C::*field) {
    const std::string longName = longNameOf(names);
    // Worked out while valueName still holds its text, as it is moved away in the next statement.
    // For "PATH" the message ends in "needs a path", otherwise in "needs a value".
    const std::string needs = needsValue(valueName);
    return option(std::move(names), std::move(valueName), std::move(help),
                  [field, longName, needs](C& options, const std::string& value) {
                    // An empty value arrives here as a word of its own, as in --module "". The
                    // form "--module=" is refused earlier, by the scan in parseArguments.
                    if (value.empty()) throw UsageError(longName + needs);
                    options.*field = value;
                  });
  }

  // Keeps three cases apart in one field: empty when the option is not given, 0 for "none", and
  // any other number for a limit in pixels.
  static OptionSpec pixelLimit(std::string names, std::string help,
                               std::optional<std::uint64_t> C::*field) {
    const std::string longName = longNameOf(names);
    return option(std::move(names), "N", std::move(help),
                  [field, longName](C& options, const std::string& value) {
                    options.*field = parsePixelLimit(longName, value);
                  });
  }

  // -y and -n: what to do with an output that exists. Both given is a
  // contradiction, whatever their order.
  static OptionSpec overwriteYes() {
    // The rule against -n sits on the other option alone. That is enough, because checkRules looks
    // at every option given, so the clash is found in either order on the command line.
    return option("-y,--overwrite", "", "replace outputs that exist, without asking",
                  [](C& options, const std::string&) { options.overwrite = Overwrite::replace; });
  }

  // Writes the same field as -y. Since setters run in the table's order, with both given the later
  // row would win; the rule attached below turns that into an error instead.
  static OptionSpec overwriteNo() {
    return option("-n,--no-overwrite", "",
                  "keep outputs that exist: nothing is written to\n"
                  "them (status 0)",
                  [](C& options, const std::string&) { options.overwrite = Overwrite::keep; })
        .excluding("--overwrite", "-y (--overwrite) and -n (--no-overwrite) contradict each other");
  }
};

using Flic = Bind<CommonOptions>;
using Info = Bind<InfoOptions>;
using Convert = Bind<ConvertOptions>;
using Encode = Bind<EncodeOptions>;
using Sheet = Bind<SheetOptions>;
using Check = Bind<CheckOptions>;
using Thumbnail = Bind<ThumbnailOptions>;
using Repair = Bind<RepairOptions>;

// Each row lists name, operands, summary, about, after, options and runner, in that order. Rows
// appear in this order in "flic --help", and ownerOf in Cli.cpp searches them in this order too:
// with no command given, a stray "--scale" is said to belong to convert, which comes before sheet.
// The about and after texts end in a newline of their own, while an option's help does not,
// because optionLines adds one and indents the lines inside it.
std::vector<CommandSpec> makeTable() {
  std::vector<CommandSpec> table;

  // flic itself, found by its empty name. parseArguments and helpText dereference findCommand("")
  // without a test, so this row must exist. Its options are declared both before and after every
  // command, and the later place is read last: "flic --module a info --module b x.flc" loads with
  // b as the path. It names no runner; parseArguments takes run.options() from the named commands.
  table.push_back(
      {"",
       "COMMAND [OPTIONS] ARGUMENTS",
       "",
       "Reads FLIC animations (.fli, .flc) through the FLIC reader module.\n",
       "Run 'flic COMMAND --help' for the options of a command.\n"
       "\n"
       "Exit status: 0 done; 1 a file that is not FLIC or cannot be read, or an\n"
       "output that cannot be written; 2 wrong usage; 3 the reader stopped at a\n"
       "damaged frame, or the file ends inside or before a frame (the output keeps\n"
       "the whole frames before it). Over several files (info, check, convert --to)\n"
       "the status is the most serious of any file's: 1 over 3 over 0.\n",
       {Flic::text("--module", "PATH",
                   "the reader module to load (default: dovezuzada70.so\n"
                   "beside flic, in ../module, or in ../lib/flic as\n"
                   "installed)",
                   &CommonOptions::modulePath),
        Flic::flag("-q,--quiet", "no summary and no progress bar", &CommonOptions::quiet),
        Flic::pixelLimit("--max-pixels",
                         "refuse a picture (image or postage stamp) of more\n"
                         "than N pixels, told from its header before anything\n"
                         "is decoded; 'none' for no limit (default 67108864,\n"
                         "8192 x 8192)",
                         &CommonOptions::maxPixels),
        Flic::pixelLimit("--max-total-pixels",
                         "stop a run before it decodes more than N pixels in\n"
                         "all, frame 1 included; 'none' for no limit (default\n"
                         "1073741824)",
                         &CommonOptions::maxTotalPixels),
        Flic::flag("-h,--help", "help for flic or for a command", &CommonOptions::help),
        Flic::flag("-V,--version", "versions of flic and of the module",
                   &CommonOptions::version)}});

  // Both flags set fields of their own and no rule links them, so --json and --verbose may be
  // given together, which the help describes. The empty text after the summary and description
  // makes helpText leave out the closing paragraph and its blank line.
  table.push_back({"info",
                   "[--json] [--verbose] FILE...",
                   "describe FLIC files",
                   "Describes FLIC files: format (FLI or FLC), width and height, frame count,\n"
                   "the exact time each frame shows (a fraction of a second, and frames per\n"
                   "second) and all of them together, whether a ring frame follows the last\n"
                   "frame, the pixel aspect (the header's words give a square's width and\n"
                   "height in pixels, so a pixel is their reciprocal), the file's size against\n"
                   "its header's, compression name and the size of the postage stamp, if the\n"
                   "file has one. FILE \"-\" reads standard input.\n",
                   "",
                   {Info::flag("--json",
                               "one JSON object per file and line, with the keys file,\n"
                               "format, width, height, frames, delay_ms (as the module\n"
                               "answers it), frame_duration ([num, den] seconds, exact),\n"
                               "fps, aspect ([x, y] as in the header), pixel_aspect\n"
                               "([w, h] of one pixel), display_aspect ([w, h] of the\n"
                               "picture), total_duration ([num, den] seconds), variant\n"
                               "(FLI or FLC), ring_frame (true or false), file_size,\n"
                               "header_size (null when the header gives none),\n"
                               "compression, bits and stamp (null or [w, h]); a file\n"
                               "name that is not UTF-8 is also given byte for byte in\n"
                               "path_bytes",
                               &InfoOptions::json),
                    Info::flag("--verbose",
                               "also what the file's bytes go to: its chunks by kind\n"
                               "(count and bytes, headers included), the frame and\n"
                               "file headers, a prefix chunk, what no chunk the reader\n"
                               "reads accounts for, and the frames without a chunk\n"
                               "(with --json: a chunks object of kinds, frames,\n"
                               "frames_without_chunk, frame_header_bytes,\n"
                               "file_header_bytes, prefix_bytes and other_bytes)",
                               &InfoOptions::verbose)},
                   runInfo});

  // The format names in the summary, the description and the help of --format come from the
  // functions of OutputFormat.h, joined once when the table is built. Most clashes between options
  // are stated here as rules, but a rule can only say that an option is present or not; anything
  // that depends on a value or on the number of operands has to be checked by the code that runs
  // the command.
  table.push_back(
      {"convert",
       "[OPTIONS] FILE OUT",
       "write frames as " + formatNames(".", " ", " "),
       "   or: flic convert [OPTIONS] FILE... --to FORMAT --out-dir DIR [--jobs N]\n"
       "\n"
       "Writes frames of FILE in the format that OUT's extension (or --format) names:\n" +
           formatHelpLines() +
           "A file's delay of 0 (\"as fast as it can\") is shown as 1/50 s a frame in\n"
           "every timed format. --fps or --delay replace the file's frame time (and\n"
           "--every N still shows each frame written N times as long). The pixel\n"
           "aspect goes into GIF, PNG, APNG and video.\n"
           "FILE \"-\" reads standard input; OUT \"-\" writes to standard output (raw RGB\n"
           "unless --format names another format; not APNG or MP4, which go back in\n"
           "the file to complete it).\n"
           "\n"
           "With --to and --out-dir, each FILE goes to DIR/NAME.FORMAT (NAME without\n"
           "its extension, unless two files differ only there), --jobs files at once;\n"
           "each file's errors are reported and the others still converted. The exit\n"
           "status is the worst: 1 over 3 over 0. With FILE OUT, --out-dir DIR writes\n"
           "DIR/OUT. --out-dir makes DIR, and its parents, when missing.\n",
       "The output appears only when complete (a PNG sequence: all its files at\n"
       "once); a run that fails leaves every file as it was. It is written through\n"
       "a symbolic link, and a file it replaces keeps its mode. An output that\n"
       "exists is replaced only with -y; -n keeps it; without either flic asks on\n"
       "a terminal and refuses off one. An output that is one of the inputs is\n"
       "refused. A device, a FIFO or a descriptor (/dev/stdout, /dev/fd/N) is\n"
       "written into as the frames come, like OUT \"-\": what a failure cuts short\n"
       "there stays written.\n"
       "When the reader stops at a damaged frame, or the file ends inside or\n"
       "before a frame, the output keeps the whole frames before it and flic exits\n"
       "with status 3 (a frame 1 cut short is still written: it is all the file\n"
       "holds).\n",
       {Convert::overwriteYes(), Convert::overwriteNo(),
        Convert::count("--frames", "K",
                       "write K frames, following the file round its loop\n"
                       "(default: the file's frame count); not for a single .png",
                       &ConvertOptions::frames),
        Convert::option("--range", "A-B",
                        "frames A to B of the played sequence (from 1; past\n"
                        "the last frame it follows the loop); A- runs to the\n"
                        "last frame",
                        [](ConvertOptions& options, const std::string& value) {
                          // Setters run before the rules are tested, so "--range 9-2 --frames 5"
                          // is answered with the backward range, not with the clash between the
                          // two options.
                          options.range = parseRange(value);
                        })
            .excluding("--frames", "--frames and --range both choose the frames: give one"),
        Convert::count("--every", "N",
                       "only every Nth frame from the first written, each shown\n"
                       "N times as long (default 1)",
                       &ConvertOptions::every),
        Convert::count("--frame", "N", "the frame for a single .png (default 1)",
                       &ConvertOptions::frame),
        Convert::flag("--stamp",
                      "write the postage stamp instead of the image, in its\n"
                      "six-cube palette; fails when the file has none",
                      &ConvertOptions::stamp),
        Convert::text("-f,--format", "FORMAT",
                      formatNames("", ", ", " or ") +
                          ": the output format\n"
                          "whatever OUT's name (needed for OUT \"-\" to write\n"
                          "other than " +
                          formatOfPath("-").name + ")",
                      &ConvertOptions::format),
        Convert::flag("--animated", "write a .png OUT as an animated PNG",
                      &ConvertOptions::animated),
        Convert::bounded("--quality", "Q", "WebP: lossy, at quality 0 to 100", 0, 100,
                         &ConvertOptions::quality),
        Convert::bounded("--crf", "N",
                         "video: the constant rate factor (H.264 0-51, default 18;\n"
                         "VP9 0-63, default 31)",
                         0, 63, &ConvertOptions::crf),
        Convert::bounded("--scale", "N",
                         "scale by the whole factor N (1-16), nearest neighbour:\n"
                         "GIF, APNG, WebP, PNG and video (video's default: 1 from\n"
                         "480 rows up, else the smallest even factor giving at\n"
                         "least 480 rows; odd sizes are padded)",
                         1, 16, &ConvertOptions::scale),
        Convert::option("--fps", "RATE",
                        "timed outputs: play at RATE frames per second (25,\n"
                        "12.5, 30000/1001) instead of the file's own speed",
                        [](ConvertOptions& options, const std::string& value) {
                          // Kept in a field apart from that of --delay, unlike in encode, where
                          // both options share one. The rule that forbids giving both is on
                          // --delay.
                          options.fps = parseFps(value);
                        }),
        Convert::option("--delay", "TIME",
                        "timed outputs: show each frame for TIME (40ms, 0.04s,\n"
                        "or 1/25 for a fraction of a second) instead of the\n"
                        "file's own speed",
                        [](ConvertOptions& options, const std::string& value) {
                          options.delay = parseDelay(value);
                        })
            .excluding("--fps", "--fps and --delay both set the frame time: give one"),
        Convert::bounded("--loop", "N",
                         "GIF, APNG, WebP: play N times in all (default 0: for\n"
                         "ever); a GIF stores the N - 1 repeats",
                         0, 65535, &ConvertOptions::loop),
        Convert::bounded("--transparent", "INDEX",
                         "GIF, APNG, WebP: show the pixels of palette index\n"
                         "INDEX (0-255) as transparent, e.g. a sprite sheet's key",
                         0, 255, &ConvertOptions::transparent),
        Convert::bounded("--start-number", "N",
                         "the number of the first PNG of a %d pattern (default:\n"
                         "1, or A of --range A-B)",
                         0, 999999999, &ConvertOptions::startNumber),
        Convert::option("--compression", "LEVEL",
                        "zlib level of PNG output, 0 (none) to 9 (smallest\n"
                        "files, slowest); default 6",
                        [](ConvertOptions& options, const std::string& value) {
                          // A setter handed straight to option() does not receive the option's
                          // name, so it is written out again for the message; the two must be kept
                          // alike when the option is renamed.
                          options.compression = parseCompression("--compression", value);
                        }),
        // Several files are a batch: --to takes --out-dir, and names the
        // format alone.
        Convert::text("--to", "FORMAT", "several files: the format of every output",
                      &ConvertOptions::to)
            .needing("--out-dir", "several files need --to FORMAT and --out-dir DIR")
            .excluding("--format", "several files take --to, not --format"),
        Convert::text("--out-dir", "DIR",
                      "the folder for the outputs, made if missing: several\n"
                      "files with --to, or FILE OUT with OUT inside DIR",
                      &ConvertOptions::outDir),
        Convert::count("-j,--jobs", "N", "several files: how many at once (default: one per core)",
                       &ConvertOptions::jobs)},
       runConvert});

  // Some names are shared with convert but differ in meaning: --loop takes a number there and is a
  // plain flag here. Lookups in Cli.cpp therefore try the given command's options before searching
  // the table. Here --loop and --no-loop write the same field, noLoop, and --loop stores false, so
  // that option restates the default and lets the rule on --no-loop catch a line that gives both.
  table.push_back(
      {"encode",
       "[OPTIONS] IN... OUT.flc|OUT.fli",
       "write a FLIC file from FLIC, GIF, APNG or PNG frames",
       "Writes a FLIC file (FLC when OUT ends in .flc, FLI for .fli) from:\n"
       "  a FLIC file   every frame, palette and the timing, again (smaller)\n"
       "  a GIF         every image composed as the GIF shows it (disposal,\n"
       "                transparency, local palettes); delays of 0 and 1 cs\n"
       "                show for 10 cs, as in browsers\n"
       "  an APNG       every frame composed as its offsets, dispose_op and\n"
       "                blend_op say, alpha over black; delays exactly (a\n"
       "                delay of 0 shows for 1/10 s)\n"
       "  PNG frames    files in order (a.png b.png ...) or a pattern such as\n"
       "                frames/%04d.png, numbered from 0 or 1; palette PNGs as\n"
       "                they are, others with more than 256 colours reduced\n"
       "                with libimagequant, one palette per file\n"
       "Every frame of the file is the smallest the chosen profile allows (the\n"
       "packets of each row are the fewest bytes), palettes carry only the\n"
       "entries that change. One speed holds every frame: different delays are\n"
       "kept exactly by repeating frames at their common step, or rounded to\n"
       "whole units (ms in FLC, 1/70 s in FLI), which the summary says.\n",
       "Colours: FLC files and --profile smallest keep every colour exactly. FLI\n"
       "files of --profile compatible hold 6-bit colours: a component that is\n"
       "not a multiple of 4 is rounded to the nearest one (255 to 252), or refused\n"
       "with --exact.\n"
       "The output appears only when complete. Exit status as for convert: 1 an\n"
       "input that cannot be read or encoded (nothing is written), 2 wrong usage,\n"
       "3 a FLIC input damaged or cut short (the output keeps the frames before).\n",
       {Encode::overwriteYes(), Encode::overwriteNo(),
        Encode::option("--delay", "TIME",
                       "every frame shows for TIME (40ms, 0.04s, or 1/25 for a\n"
                       "fraction of a second), exactly (default: the input's\n"
                       "delays; PNG frames 1/10 s)",
                       [](EncodeOptions& options, const std::string& value) {
                         // Goes to the same field as --fps below, so the code that encodes cannot
                         // tell from it which of the two options was used.
                         options.encodeDelay = parseDelay(value);
                       }),
        Encode::option("--fps", "RATE", "frames per second, exact: 25, 12.5, 30000/1001",
                       [](EncodeOptions& options, const std::string& value) {
                         // With both options given this runs after the setter of --delay and
                         // replaces its value. The rule below then refuses the line, so the
                         // replaced value is never used to encode.
                         options.encodeDelay = parseFps(value);
                       })
            .excluding("--delay", "--fps and --delay both set the frame time: give one"),
        Encode::option("--aspect", "X:Y",
                       "the pixel aspect written in the header (default: the\n"
                       "FLIC input's, else 1:1)",
                       [](EncodeOptions& options, const std::string& value) {
                         options.aspect = parseAspect(value);
                       }),
        Encode::option("--loop", "", "end with a ring frame back to frame 1 (the default)",
                       [](EncodeOptions& options, const std::string&) { options.noLoop = false; }),
        Encode::flag("--no-loop", "no ring frame: players go back to frame 1 by its own chunks",
                     &EncodeOptions::noLoop)
            .excluding("--loop", "--loop and --no-loop contradict each other"),
        Encode::option("--profile", "NAME",
                       "smallest (default): the smallest file this reader and\n"
                       "FFmpeg decode alike; compatible: only the chunk types\n"
                       "the format's own editor wrote (FLC 4 7 13 15 16 18,\n"
                       "FLI 11 12 13 15 16), for old players",
                       [](EncodeOptions& options, const std::string& value) {
                         // The comparison is exact, so "Smallest" and an empty value are refused
                         // and the field only ever receives one of these two words. A new profile
                         // has to be added to this test, to the message and to the help text.
                         if (value != "smallest" && value != "compatible")
                           throw UsageError("--profile is smallest or compatible, not '" + value +
                                            "'");
                         options.encodeProfile = value;
                       }),
        Encode::flag("--no-stamp", "FLC: leave the postage stamp out of frame 1",
                     &EncodeOptions::noStamp),
        Encode::flag("--exact", "FLI, compatible: refuse colours 6 bits cannot hold",
                     &EncodeOptions::exactColours),
        Encode::flag("--verbose", "also list the chunks written: kinds, counts and bytes",
                     &EncodeOptions::verbose)},
       runEncode});

  // Two options share their names with convert but not their full meaning: --scale takes a
  // fraction here, such as 0.5, where convert takes a whole factor from 1 to 16, and so has a
  // different parser and field type.
  table.push_back(
      {"sheet",
       "[OPTIONS] FILE OUT.png",
       "draw a contact sheet of the frames",
       "Draws a contact sheet: the frames of FILE in a grid, each labelled with its\n"
       "frame number, as an RGB PNG. FILE \"-\" reads standard input; OUT \"-\" writes\n"
       "the PNG to standard output.\n",
       "An OUT that exists is replaced only with -y (-n keeps it; without either\n"
       "flic asks on a terminal and refuses off one), as with convert.\n",
       {Sheet::overwriteYes(), Sheet::overwriteNo(),
        Sheet::count("--columns", "N", "cells per row (default: a grid about as wide as tall)",
                     &SheetOptions::columns),
        Sheet::count("--every", "N", "take every Nth frame: 1, 1+N, 1+2N, ... (default 1)",
                     &SheetOptions::every),
        Sheet::option("--scale", "X",
                      "scale each frame by X, above 0 and at most 16 (default:\n"
                      "1, or smaller so that a frame is at most 200 pixels wide)",
                      [](SheetOptions& options, const std::string& value) {
                        // parseScale takes the upper bound of 16 from its own code, not from this
                        // row; the help text above repeats it and has to follow any change.
                        options.scale = parseScale("--scale", value);
                      })},
       runSheet});

  // There is no -y or -n in this row. "flic check -y a.flc" is therefore refused as "-y is an
  // option of 'flic convert'", convert being the first row that has it.
  table.push_back({"check",
                   "[--json] FILE...",
                   "check that files are whole",
                   "Plays every frame of each FILE once, as its header counts them and round to\n"
                   "frame 1 again (across the ring frame of a looped file), and reports \"ok\"\n"
                   "or the first frame that is damaged or that the file ends inside or before,\n"
                   "a ring frame cut short or damaged (the frames are whole, the loop is not),\n"
                   "and a file shorter than its header says, or bytes past that size. FILE \"-\"\n"
                   "reads standard input.\n",
                   "Exit status: 0 every file is whole (bytes past the header's size are only\n"
                   "told); 3 a file is damaged or cut short, or shorter than its header says\n"
                   "even where every frame decodes (and every file was read); 1 a file is not\n"
                   "FLIC or cannot be read (whatever the others are).\n",
                   {Check::flag("--json",
                                "one JSON object per file and line, with the keys file,\n"
                                "ok, frames, problem (null, damaged, ends_inside,\n"
                                "ends_before, ring_damaged, ring_ends_inside,\n"
                                "ring_ends_before, short_file or unreadable), frame (null\n"
                                "or the frame at fault), message, and once the file\n"
                                "opens file_size, header_size (null when the header\n"
                                "gives none) and trailing_bytes",
                                &CheckOptions::json),
                    Check::flag("--deep",
                                "scan each file's bytes as flic repair does and say\n"
                                "what a repair would recover (status 3 when it would\n"
                                "change something)",
                                &CheckOptions::deep)},
                   runCheck});

  // The limits of 1 and 4096 are both allowed; "-s 0" is refused with a message that names --size.
  // The 128 in the help is text only: the field stays empty when the option is not given.
  table.push_back({"thumbnail",
                   "[--size N] FILE OUT.png",
                   "write a thumbnail, as file managers ask for one",
                   "Writes the picture a file manager shows for FILE: an RGB PNG at most N\n"
                   "pixels on its longer side (never larger than the picture), in the shape the\n"
                   "file shows on screen. It is the postage stamp when the file has one at least\n"
                   "N pixels on its longer side, else frame 1 scaled. The thumbnailer entry\n"
                   "that flic installs runs this command.\n",
                   "",
                   {Thumbnail::bounded("-s,--size", "N", "the longer side at most (default 128)", 1,
                                       4096, &ThumbnailOptions::size)},
                   runThumbnail});

  // --json is also an option of info and check. When it is written before the command, as in "flic
  // --json repair a b.flc", ownerOf prefers the command given, so the message rightly points to
  // 'flic repair' and asks for the option to be put after it. No rule ties --dry-run to -y or -n,
  // so they may be combined.
  table.push_back({"repair",
                   "[--dry-run] [--json] FILE OUT.flc|OUT.fli",
                   "write a clean copy of a damaged file",
                   "Scans the bytes of a damaged FLIC file for every frame record it can trust\n"
                   "(resynchronising after damage, taking stand-in frame types whose chunks\n"
                   "parse, dropping chunks of unknown types or that run past their frame),\n"
                   "recovers a header that is missing or wrong (size, frame count, frame\n"
                   "positions, a 0 x 0 picture size from what the chunks need, the ring frame)\n"
                   "and writes a whole file of the recovered frames, re-encoded. The output is\n"
                   "played back to the end and round to frame 1 before it is written. Each\n"
                   "thing done is reported, one line each. FILE \"-\" reads standard input.\n",
                   "Exit status: 0 repaired (or, with --dry-run, reported); 1 nothing can be\n"
                   "recovered or the output cannot be written; 2 wrong usage.\n",
                   {Repair::overwriteYes(), Repair::overwriteNo(),
                    Repair::flag("--dry-run", "report what a repair would do; write nothing",
                                 &RepairOptions::dryRun),
                    Repair::flag("--json",
                                 "the report as one JSON object: file, frames_recovered,\n"
                                 "reader_frames (what the reader plays of the file as it\n"
                                 "stands), width, height, notes and written (bytes)",
                                 &RepairOptions::json)},
                   runRepair});

  return table;
}

}  // namespace

// Callable only on a temporary, such as the one an option maker returns, and hands that same
// option on by move. Calls can thus be chained inside a row, as --to does with needing() followed
// by excluding().
OptionSpec OptionSpec::excluding(std::string other, std::string message) && {
  // The other option must be given by its long name, as checkRules compares it with longNameOf of
  // each option. With "-y" in place of "--overwrite" nothing would match, the other option would
  // count as absent, and the rule would never fire.
  rules.push_back({OptionRule::Kind::excludes, std::move(other), std::move(message)});
  return std::move(*this);
}

// States a need in one direction only: --to without --out-dir is an error, while --out-dir without
// --to is fine for a single FILE OUT.
OptionSpec OptionSpec::needing(std::string other, std::string message) && {
  // checkRules throws when "the other is given" equals "the kind is excludes". For this kind that
  // means it throws when the other is absent, so a misspelt name here would make the option fail
  // every time.
  rules.push_back({OptionRule::Kind::needs, std::move(other), std::move(message)});
  return std::move(*this);
}

// Gives access to the options every command shares without knowing which command's struct is held.
// Every type in the variant must convert to CommonOptions&, as a derived struct does; one that
// does not would fail to compile here. The reference points into the variant, so it must not be
// used after another struct is assigned to it.
CommonOptions& commonOf(CommandOptions& options) {
  return std::visit([](auto& command) -> CommonOptions& { return command; }, options);
}

const CommonOptions& commonOf(const CommandOptions& options) {
  return std::visit([](const auto& command) -> const CommonOptions& { return command; }, options);
}

// Relies on the long name being written last: "-q,--quiet" gives "--quiet". With no comma rfind
// returns npos, and adding 1 wraps to 0, so the whole string is returned: "--json" stays "--json".
std::string longNameOf(const std::string& names) { return names.substr(names.rfind(',') + 1); }

const std::vector<CommandSpec>& commandTable() {
  // Built on the first call and never changed afterwards, so pointers to its rows and options stay
  // valid until the program ends; Cli.cpp keeps such pointers while it parses. The functions that
  // makeTable calls must not come back here, as entering the initialisation of a static again
  // while it runs is undefined.
  static const std::vector<CommandSpec> table = makeTable();
  return table;
}

// The text starts with a space so that it can be put straight after an option's name. An empty
// valueName, which parseArguments passes for an unknown option, gets the general wording.
std::string needsValue(const std::string& valueName) {
  return valueName == "PATH" ? " needs a path" : " needs a value";
}

// The match is exact, and the empty name finds flic's own row, so callers that want a real command
// must rule out "" themselves. "help" has no row: parseArguments handles it separately, and here
// it gives a null pointer like any unknown word.
const CommandSpec* findCommand(const std::string& name) {
  for (const CommandSpec& command : commandTable())
    if (command.name == name) return &command;
  return nullptr;
}
