// What a command line asks for, once parsed and checked.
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
  std::string command;  // "info", "convert", ...; empty for flic alone
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;
  bool stamp = false;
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
  // --max-pixels, --max-total-pixels: the decode limits (0: none)
  std::optional<std::uint64_t> maxPixels;
  std::optional<std::uint64_t> maxTotalPixels;
};
