/*
 * Builds the table of flic's commands: for each one its help texts, its options and, except for
 * flic itself, the function that runs it. An option carries a handler that receives the value as
 * text, parses it and stores the result in one field of Options. The parse functions return a
 * checked value or throw UsageError with the option's name and the offending text, and the maker
 * functions wrap them in handlers bound to a field. The table is built on first use and then
 * shared read-only, so lookups can hand out pointers into it.
 */
#include "CommandTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Commands.h"
#include "hostlib/ToolError.h"

namespace {

// Accepts 1 to 4294967295, written in digits alone. The digit check comes before the conversion
// because strtoull itself skips leading spaces and takes a sign: "-1" would come back as a huge
// positive number instead of an error.
std::uint32_t parseCount(const std::string& option, const std::string& text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  // The upper limit is tested on the 64-bit value, before the cast: 4294967296 would otherwise be
  // cut to 0. Text too long even for 64 bits is caught by errno.
  if (!digits || errno != 0 || value == 0 || value > 0xFFFFFFFFull)
    throw UsageError(option + " needs a whole number of 1 or more, not '" + text + "'");
  return static_cast<std::uint32_t>(value);
}

// Accepts a fraction above 0 and up to 16 inclusive, so "0.5" and "16" pass while "0" and "16.5"
// throw.
double parseScale(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // strtod stops at the first character it cannot use and leaves end there. For "1.5x" it returns
  // 1.5 with end on the "x", which the next check refuses because the whole text has to be
  // consumed.
  const double value = std::strtod(text.c_str(), &end);
  // The isfinite test is needed besides the two bounds: strtod reads "nan" as a number, and both
  // comparisons with it are false, so it would pass them. The errno test refuses values too large
  // or too small for a double.
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value) ||
      value <= 0.0 || value > 16.0)
    throw UsageError(option + " needs a number above 0 and at most 16, not '" + text + "'");
  return value;
}

// Accepts a whole number from low to high, both included. Unlike parseCount it can allow 0, as the
// 0 to 100 range of --quality does.
std::uint32_t parseBounded(const std::string& option, const std::string& text, std::uint32_t low,
                           std::uint32_t high) {
  // At most nine digits are let through, so the largest value is 999999999. That fits even a
  // 32-bit unsigned long, which is why no errno check follows. A limit passed as high has to stay
  // within nine digits too.
  const bool digits = !text.empty() && text.size() < 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
  // Bad text has been turned into 0, which is a valid value when low is 0, so digits must be
  // tested as well as the range.
  if (!digits || value < low || value > high)
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  // The cast loses nothing, since the value is no greater than high, itself a 32-bit number.
  return static_cast<std::uint32_t>(value);
}

// "A-B" or "A-": frames A to B, or from A to the last frame.
FrameRange parseRange(const std::string& text) {
  // The text splits at its first dash. In "3-7-9" the second part is therefore "7-9", which
  // parseCount refuses for its dash.
  const std::size_t dash = text.find('-');
  const std::string bad = "--range needs FIRST-LAST or FIRST- (frames from 1), not '" + text + "'";
  // A dash is required even for one frame: "5" is refused, while "5-5" selects frame 5 alone. A
  // leading dash, as in "-5", leaves no first frame and is refused too.
  if (dash == std::string::npos || dash == 0) throw UsageError(bad);
  FrameRange range;
  // parseCount's own message speaks of a single whole number, so its error is caught and replaced
  // by one that shows the expected form of a range.
  try {
    range.first = parseCount("--range", text.substr(0, dash));
    // With nothing after the dash, last stays unset, which is how "5-" says to go on to the last
    // frame. "5-9" gives first 5 and last 9.
    if (dash + 1 < text.size()) range.last = parseCount("--range", text.substr(dash + 1));
  } catch (const UsageError&) {
    throw UsageError(bad);
  }
  // This check stands outside the try block so that its more precise message is not replaced by
  // the general one. Equal ends are allowed.
  if (range.last && *range.last < range.first)
    throw UsageError("--range " + text + ": the last frame comes before the first");
  // The frame count of the file is not known at this point, so a range past its end is accepted
  // here.
  return range;
}

// "--format" of "-f,--format": the name messages give, the last one.
std::string longNameOf(const std::string& names) { return names.substr(names.rfind(',') + 1); }

// Makes an option whose whole number must lie from low to high. The field is given as a pointer to
// a member of Options, so one maker serves every field of that type.
OptionSpec bounded(std::string names, std::string valueName, std::string help, std::uint32_t low,
                   std::uint32_t high, std::optional<std::uint32_t> Options::*field) {
  // The name is taken before names is moved from in the return statement. A name without a comma
  // comes through whole: rfind gives npos, and npos + 1 wraps round to 0.
  const std::string longName = longNameOf(names);
  return {std::move(names), std::move(valueName), std::move(help),
          [field, longName, low, high](Options& options, const std::string& value) {
            // The handler runs long after the maker has returned, so it holds its own copies of
            // the name, limits and field pointer. A bad value throws from here, before the field
            // is changed.
            options.*field = parseBounded(longName, value, low, high);
          }};
}

// Requiring exactly one character refuses "10", "-1" and "06" without any number conversion; the
// digit's distance from '0' is then the level.
int parseCompression(const std::string& option, const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    throw UsageError(option + " needs a level from 0 to 9, not '" + text + "'");
  return text[0] - '0';
}

// A decode limit: a whole number of pixels, or "none" (0) for no limit.
std::uint64_t parsePixelLimit(const std::string& option, const std::string& text) {
  // The result 0 is reserved for "none": a typed "0" is refused below. An option that was not
  // given stays distinct from both, because the field is optional and remains unset.
  if (text == "none") return 0;
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
  // There is no upper limit apart from what 64 bits hold; a longer number sets errno and is
  // refused rather than clamped.
  if (!digits || errno != 0 || value == 0)
    throw UsageError(option + " needs a number of pixels of 1 or more, or 'none', not '" + text +
                     "'");
  return value;
}

// Both pixel limits are made here, so they share the value name N and the meaning of "none".
OptionSpec pixelLimit(std::string names, std::string help,
                      std::optional<std::uint64_t> Options::*field) {
  const std::string longName = longNameOf(names);
  return {std::move(names), "N", std::move(help),
          [field, longName](Options& options, const std::string& value) {
            options.*field = parsePixelLimit(longName, value);
          }};
}

// Option makers: each names the field it sets.
OptionSpec flag(std::string names, std::string help, bool Options::*field) {
  // The empty value name goes with an option that takes no value, and the handler ignores the
  // string it is passed. Giving the flag twice has the same effect as once.
  return {std::move(names), "", std::move(help),
          [field](Options& options, const std::string&) { options.*field = true; }};
}

// Makes an option for a whole number of 1 or more, with no limit below the 32-bit maximum. Use
// bounded instead where a value has a smaller range or may be 0.
OptionSpec count(std::string names, std::string valueName, std::string help,
                 std::optional<std::uint32_t> Options::*field) {
  const std::string longName = longNameOf(names);
  return {std::move(names), std::move(valueName), std::move(help),
          [field, longName](Options& options, const std::string& value) {
            options.*field = parseCount(longName, value);
          }};
}

// Makes an option that stores its text as given. Only emptiness is checked, so whether a format
// name is known or a folder exists is not decided here.
OptionSpec text(std::string names, std::string valueName, std::string help,
                std::string Options::*field) {
  const std::string longName = longNameOf(names);
  // The wording depends on valueName, so it has to be worked out before valueName is moved into
  // the result.
  const std::string needs = needsValue(valueName);
  return {std::move(names), std::move(valueName), std::move(help),
          [field, longName, needs](Options& options, const std::string& value) {
            // The fields set this way are plain strings, in which empty stands for not given; an
            // empty value would be indistinguishable from leaving the option out.
            if (value.empty()) throw UsageError(longName + needs);
            options.*field = value;
          }};
}

// Assembles the entries in order, flic itself first. Defaults quoted in the help are text only: no
// handler sets them, so a default changed elsewhere has to be changed in these strings as well.
std::vector<CommandSpec> makeTable() {
  std::vector<CommandSpec> table;

  // The entry for flic itself has an empty name and, unlike the others, ends without a run
  // function, so code that runs a command has to deal with this one separately.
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
       "the whole frames before it).\n",
       {text("--module", "PATH",
             "the reader module to load (default: dovezuzada70.so\n"
             "beside flic, in ../module, or in ../lib/flic as\n"
             "installed)",
             &Options::modulePath),
        flag("-q,--quiet", "no summary and no progress bar", &Options::quiet),
        pixelLimit("--max-pixels",
                   "refuse a picture (image or postage stamp) of more\n"
                   "than N pixels, told from its header before anything\n"
                   "is decoded; 'none' for no limit (default 67108864,\n"
                   "8192 x 8192)",
                   &Options::maxPixels),
        pixelLimit("--max-total-pixels",
                   "stop a run before it decodes more than N pixels in\n"
                   "all, frame 1 included; 'none' for no limit (default\n"
                   "1073741824)",
                   &Options::maxTotalPixels),
        flag("-h,--help", "help for flic or for a command", &Options::help),
        flag("-V,--version", "versions of flic and of the module", &Options::version)}});

  table.push_back({"info",
                   "[--json] FILE...",
                   "describe FLIC files",
                   "Describes FLIC files: format, width and height, frame count, the exact time\n"
                   "each frame shows (a fraction of a second, and frames per second), pixel\n"
                   "aspect, compression name and the size of the postage stamp, if the file has\n"
                   "one. FILE \"-\" reads standard input.\n",
                   "",
                   {flag("--json",
                         "one JSON object per file and line, with the keys file,\n"
                         "format, width, height, frames, delay_ms (as the module\n"
                         "answers it), frame_duration ([num, den] seconds, exact),\n"
                         "fps, aspect ([x, y]), compression, bits and stamp (null\n"
                         "or [w, h]); a file name that is not UTF-8 is also given\n"
                         "byte for byte in path_bytes",
                         &Options::json)},
                   runInfo});

  // The largest entry, covering both one FILE to OUT and a batch into a folder. Handlers see one
  // value at a time, so they cannot check options against each other: --crf takes 0 to 63, the VP9
  // range, whatever the output format.
  table.push_back(
      {"convert",
       "[OPTIONS] FILE OUT",
       "write frames as .gif .apng .webp .mp4 .webm .png .rgb",
       "   or: flic convert [OPTIONS] FILE... --to FORMAT --out-dir DIR [--jobs N]\n"
       "\n"
       "Writes frames of FILE in the format that OUT's extension (or --format) names:\n"
       "  gif         animated GIF, looping forever; repeated frames are merged\n"
       "              into one longer delay, and no image shows under 2 cs\n"
       "              (browsers slow shorter delays to 10 cs): a frame due sooner\n"
       "              is merged into the one before, keeping the total time\n"
       "  apng        animated PNG (also .png with --animated): lossless, exact\n"
       "              delays as fractions of a second, looping forever\n"
       "  webp        animated WebP, lossless (--quality Q for lossy), frame\n"
       "              times in whole ms on the exact clock, looping forever\n"
       "  mp4, webm   H.264 or VP9 video in yuv420p at the exact frame rate\n"
       "  png         an 8-bit palette PNG of one frame (--frame, default 1); with\n"
       "              a %d or %04d in OUT, one PNG per frame numbered from 1,\n"
       "              e.g. frames/%04d.png\n"
       "  rgb         raw RGB24 frames back to back, as FFmpeg's rawvideo\n"
       "              format with pixel format rgb24 lays them out\n"
       "A file's delay of 0 (\"as fast as it can\") is shown as 1/50 s a frame in\n"
       "every timed format. The pixel aspect goes into GIF, PNG, APNG and video.\n"
       "FILE \"-\" reads standard input; OUT \"-\" writes to standard output (raw RGB\n"
       "unless --format names another format; not APNG or MP4, which go back in\n"
       "the file to complete it).\n"
       "\n"
       "With --to and --out-dir, each FILE goes to DIR/NAME.FORMAT (NAME without\n"
       "its extension, unless two files differ only there), --jobs files at once;\n"
       "each file's errors are reported and the others still converted. The exit\n"
       "status is the worst: 1 over 3 over 0.\n",
       "The output appears only when complete; it is written through a symbolic\n"
       "link, and a file it replaces keeps its mode. When the reader stops at a\n"
       "damaged frame, or the file ends inside or before a frame, the output keeps\n"
       "the whole frames before it and flic exits with status 3 (a frame 1 cut\n"
       "short is still written: it is all the file holds).\n",
       {count("--frames", "K",
              "write K frames, following the file round its loop\n"
              "(default: the file's frame count); not for a single .png",
              &Options::frames),
        {"--range", "A-B",
         "frames A to B of the played sequence (from 1; past\n"
         "the last frame it follows the loop); A- runs to the\n"
         "last frame",
         [](Options& options, const std::string& value) { options.range = parseRange(value); }},
        count("--every", "N",
              "only every Nth frame from the first written, each shown\n"
              "N times as long (default 1)",
              &Options::every),
        count("--frame", "N", "the frame for a single .png (default 1)", &Options::frame),
        flag("--stamp",
             "write the postage stamp instead of the image, in its\n"
             "six-cube palette; fails when the file has none",
             &Options::stamp),
        text("-f,--format", "FORMAT",
             "gif, apng, webp, mp4, webm, png or rgb: the output format\n"
             "whatever OUT's name (needed for OUT \"-\" to write\n"
             "other than rgb)",
             &Options::format),
        flag("--animated", "write a .png OUT as an animated PNG", &Options::animated),
        bounded("--quality", "Q", "WebP: lossy, at quality 0 to 100", 0, 100, &Options::quality),
        bounded("--crf", "N",
                "video: the constant rate factor (H.264 0-51, default 18;\n"
                "VP9 0-63, default 31)",
                0, 63, &Options::crf),
        {"--scale", "N",
         "video: scale by the whole factor N (1-16), nearest\n"
         "neighbour (default: 1 from 480 rows up, else the\n"
         "smallest even factor giving at least 480 rows); odd\n"
         "sizes are padded",
         [](Options& options, const std::string& value) {
           // This command allows whole factors only, although the field is the same double that
           // sheet fills with fractions; "1.5" is refused here. Each whole number from 1 to 16 is
           // exact as a double.
           options.scale = parseBounded("--scale", value, 1, 16);
         }},
        {"--compression", "LEVEL",
         "zlib level of PNG output, 0 (none) to 9 (smallest\n"
         "files, slowest); default 6",
         [](Options& options, const std::string& value) {
           options.compression = parseCompression("--compression", value);
         }},
        text("--to", "FORMAT", "several files: the format of every output", &Options::to),
        text("--out-dir", "DIR", "several files: the folder for the outputs", &Options::outDir),
        count("-j,--jobs", "N", "several files: how many at once (default: one per core)",
              &Options::jobs)},
       runConvert});

  // Shares the every and scale fields with convert but gives them its own help, because here
  // --every picks the frames to draw: with 3, frames 1, 4, 7 and so on.
  table.push_back(
      {"sheet",
       "[OPTIONS] FILE OUT.png",
       "draw a contact sheet of the frames",
       "Draws a contact sheet: the frames of FILE in a grid, each labelled with its\n"
       "frame number, as an RGB PNG. FILE \"-\" reads standard input; OUT \"-\" writes\n"
       "the PNG to standard output.\n",
       "",
       {count("--columns", "N", "cells per row (default: a grid about as wide as tall)",
              &Options::columns),
        count("--every", "N", "take every Nth frame: 1, 1+N, 1+2N, ... (default 1)",
              &Options::every),
        {"--scale", "X",
         "scale each frame by X, above 0 and at most 16 (default:\n"
         "1, or smaller so that a frame is at most 200 pixels wide)",
         [](Options& options, const std::string& value) {
           // Fractions are allowed here, unlike convert's --scale, since a sheet may shrink its
           // frames.
           options.scale = parseScale("--scale", value);
         }}},
       runSheet});

  table.push_back({"check",
                   "[--json] FILE...",
                   "check that files are whole",
                   "Plays every frame of each FILE once, as its header counts them and round to\n"
                   "frame 1 again, and reports \"ok\" or the first frame that is damaged or that\n"
                   "the file ends inside or before. FILE \"-\" reads standard input.\n",
                   "Exit status: 0 every file is whole; 3 a file is damaged or cut short; 1 a\n"
                   "file is not FLIC or cannot be read (and none is damaged).\n",
                   {flag("--json",
                         "one JSON object per file and line, with the keys file,\n"
                         "ok, frames, problem (null, damaged, ends_inside,\n"
                         "ends_before or unreadable), frame (null or the frame at\n"
                         "fault) and message",
                         &Options::json)},
                   runCheck});

  return table;
}

}  // namespace

const std::vector<CommandSpec>& commandTable() {
  // A function-local static is built at the first call, and C++ makes that initialisation happen
  // once even when threads call together. The table then lives until the program ends, so
  // references and pointers into it stay valid.
  static const std::vector<CommandSpec> table = makeTable();
  return table;
}

// Gives the end of an error message, with its leading space, to be put straight after an option
// name: "--module" becomes "--module needs a path". The choice rests on the exact value name PATH,
// so --out-dir with DIR gets the general wording.
std::string needsValue(const std::string& valueName) {
  return valueName == "PATH" ? " needs a path" : " needs a value";
}

// Looks for an exact match, without abbreviations or case folding. An empty name finds the entry
// of flic itself. The pointer belongs to the table and must not be deleted.
const CommandSpec* findCommand(const std::string& name) {
  for (const CommandSpec& command : commandTable())
    if (command.name == name) return &command;
  // An unknown name is reported by null rather than an exception, so the caller has to test the
  // result.
  return nullptr;
}
