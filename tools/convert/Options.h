// What a command line asks for, once parsed and checked.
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

struct Options {
  std::string command;  // "info", "convert", ...; empty for flic alone
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;
  bool stamp = false;
  std::optional<Overwrite> overwrite;  // convert, sheet: -y or -n
  bool dryRun = false;                 // repair: report only
  bool deep = false;                   // check: the repair's scan
  std::string modulePath;
  std::string format;  // --format: the output format when OUT's name cannot tell it
  std::optional<std::uint32_t> frame;
  std::optional<std::uint32_t> frames;
  std::optional<std::uint32_t> columns;
  std::optional<std::uint32_t> every;
  std::optional<double> scale;  // sheet: above 0 up to 16; convert: a whole 1 to 16
  // convert: frame choice, encoder settings and batches
  std::optional<FrameRange> range;
  bool animated = false;
  std::optional<std::uint32_t> quality;
  std::optional<std::uint32_t> crf;
  std::string to;
  std::string outDir;
  std::optional<std::uint32_t> jobs;
  std::optional<int> compression;  // --compression: zlib level of PNG frames, 0 to 9
  // convert: how the output plays
  std::optional<FrameDuration> fps;          // --fps, as the time of one frame
  std::optional<FrameDuration> delay;        // --delay
  std::optional<std::uint32_t> transparent;  // --transparent: the palette index shown clear
  std::optional<std::uint32_t> loop;         // --loop: plays in all, 0 for ever
  std::optional<std::uint32_t> startNumber;  // --start-number: of the first numbered PNG
  std::optional<std::uint32_t> size;         // thumbnail: the longer side at most
  // encode
  std::optional<FrameDuration> encodeDelay;  // --delay or --fps, exact
  std::optional<std::pair<std::uint16_t, std::uint16_t>> aspect;
  std::string encodeProfile = "smallest";
  bool noLoop = false;
  bool noStamp = false;
  bool exactColours = false;
  bool verbose = false;  // encode: the chunks written; info: the file's chunks, by kind
  // --max-pixels, --max-total-pixels: the decode limits (0: none)
  std::optional<std::uint64_t> maxPixels;
  std::optional<std::uint64_t> maxTotalPixels;
};
