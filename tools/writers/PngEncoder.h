// A PNG written row by row through libpng: 8-bit palette or 8-bit RGB, to
// an open file or appended to bytes in memory.
// libpng reports errors by long jump; each call here catches its own and
// turns it into a ToolError naming the output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "OutputTiming.h"
#include "PngCompression.h"

struct png_struct_def;
struct png_info_def;

class PngEncoder {
 public:
  // A palette PNG when palette is given, otherwise RGB; a pHYs chunk when
  // aspect is given.
  PngEncoder(std::FILE* file, const std::string& name, std::uint32_t width, std::uint32_t height,
             const std::array<std::uint8_t, 768>* palette, PngCompression compression = {},
             const std::optional<PixelAspect>& aspect = std::nullopt);
  PngEncoder(std::vector<std::uint8_t>& sink, const std::string& name, std::uint32_t width,
             std::uint32_t height, const std::array<std::uint8_t, 768>* palette,
             PngCompression compression = {},
             const std::optional<PixelAspect>& aspect = std::nullopt);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  void writeRow(const std::uint8_t* row);
  void end();

 private:
  PngEncoder(std::FILE* file, std::vector<std::uint8_t>* sink, const std::string& name,
             std::uint32_t width, std::uint32_t height,
             const std::array<std::uint8_t, 768>* palette, PngCompression compression,
             const std::optional<PixelAspect>& aspect);
  void fail();

  png_struct_def* png = nullptr;
  png_info_def* info = nullptr;
  std::string outputName;
  std::string error;
};
