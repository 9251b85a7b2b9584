// What a command line asks for, once parsed and checked: one struct per
// command, each holding only the options that command takes. The pieces
// several commands share are small structs the commands' structs derive
// from, so that a field reads the same in every command that has it
// (options.quiet, options.maxPixels, options.overwrite).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostlib/FrameDuration.h"

// Frames first to last of the played sequence (1-based, inclusive); no
// last = up to the file's last frame.
struct FrameRange {
  std::uint32_t first = 1;
  std::optional<std::uint32_t> last;
};

// What to do with an output that exists: -y replaces it, -n keeps it;
// without either flic asks on a terminal and refuses off one.
enum class Overwrite { replace, keep };

// --module: the reader module to load; empty for the default places.
struct ModuleOption {
  std::string modulePath;
};

// --max-pixels, --max-total-pixels: the decode limits (0: none; unset:
// the defaults, see LimitOptions.h).
struct LimitOptions {
  std::optional<std::uint64_t> maxPixels;
  std::optional<std::uint64_t> maxTotalPixels;
};

// -y or -n, for the commands that write an output.
struct OverwriteOption {
  std::optional<Overwrite> overwrite;
};

// flic's own options, which every command takes (before or after its
// name), and the command's operands. Alone, the options of flic without a
// command.
struct CommonOptions : ModuleOption, LimitOptions {
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool quiet = false;
};

struct InfoOptions : CommonOptions {
  bool json = false;
  bool verbose = false;  // the file's chunks, by kind
};

struct CheckOptions : CommonOptions {
  bool json = false;
  bool deep = false;  // the repair's scan
};

struct ConvertOptions : CommonOptions, OverwriteOption {
  std::string format;  // --format: the output format when OUT's name cannot tell it
  // the frames
  std::optional<std::uint32_t> frame;
  std::optional<std::uint32_t> frames;
  std::optional<FrameRange> range;
  std::optional<std::uint32_t> every;
  bool stamp = false;
  // encoder settings
  bool animated = false;
  std::optional<std::uint32_t> quality;
  std::optional<std::uint32_t> crf;
  std::optional<std::uint32_t> scale;  // a whole factor, 1 to 16
  std::optional<int> compression;      // --compression: zlib level of PNG frames, 0 to 9
  // how the output plays
  std::optional<FrameDuration> fps;          // --fps, as the time of one frame
  std::optional<FrameDuration> delay;        // --delay
  std::optional<std::uint32_t> transparent;  // --transparent: the palette index shown clear
  std::optional<std::uint32_t> loop;         // --loop: plays in all, 0 for ever
  std::optional<std::uint32_t> startNumber;  // --start-number: of the first numbered PNG
  // batches
  std::string to;
  std::string outDir;
  std::optional<std::uint32_t> jobs;
};

struct SheetOptions : CommonOptions, OverwriteOption {
  std::optional<std::uint32_t> columns;
  std::optional<std::uint32_t> every;
  std::optional<double> scale;  // above 0 up to 16
};

struct ThumbnailOptions : CommonOptions {
  std::optional<std::uint32_t> size;  // the longer side at most
};

struct EncodeOptions : CommonOptions, OverwriteOption {
  std::optional<FrameDuration> encodeDelay;  // --delay or --fps, exact
  std::optional<std::pair<std::uint16_t, std::uint16_t>> aspect;
  std::string encodeProfile = "smallest";
  bool noLoop = false;
  bool noStamp = false;
  bool exactColours = false;
  bool verbose = false;  // the chunks written
};

struct RepairOptions : CommonOptions, OverwriteOption {
  bool dryRun = false;  // report only
  bool json = false;
};
