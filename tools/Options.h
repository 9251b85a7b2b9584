// What a command line asks for, once parsed and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::optional<double> scale;
  std::optional<int> compression;  // --compression: zlib level of PNG frames, 0 to 9
};
