// 8-bit palette PNGs, one per frame, each with the frame's own palette.
// With a pattern (an OUT holding %d or %0Nd) each frame goes to its own
// file, numbered from 1; otherwise the one frame given goes to OUT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "OutputTiming.h"

class PngWriter final : public FrameWriter {
 public:
  explicit PngWriter(std::string pathOrPattern, std::optional<PixelAspect> aspect = std::nullopt);
  ~PngWriter() override;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return written; }

  // True when path holds one %d-style field; throws UsageError when it
  // holds a % that is not one (or more than one field).
  static bool isPattern(const std::string& path);
  // The pattern with its field replaced by number.
  static std::string expand(const std::string& pattern, std::uint32_t number);

 private:
  std::string target;
  bool pattern;
  std::uint32_t written = 0;
  std::vector<std::string> files;  // removed again unless finish() is reached
  bool finished = false;
  std::optional<PixelAspect> pixelAspect;
};

// Writes one picture as a palette PNG to an open file.
void writePalettePng(std::FILE* file, const std::string& name, const Picture& picture,
                     const std::optional<PixelAspect>& aspect = std::nullopt);
