// 8-bit palette PNGs, one per frame, each with the frame's own palette.
// With a pattern (an OUT holding %d or %0Nd) each frame goes to its own
// file, numbered on by one from the first number (1 unless told);
// otherwise the one frame given goes to OUT, taken
// as it is. Frames are compressed on worker threads and their files
// written in order, each complete but unnamed until finish() gives every
// one its name at once: a run that fails leaves the folder as it was (a
// file of an earlier run stays, replaced or not), and a run that succeeds
// replaces only the files it wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EncodePipeline.h"
#include "FrameWriter.h"
#include "OutputFile.h"
#include "OutputTiming.h"
#include "PngCompression.h"

class PngWriter final : public FrameWriter {
 public:
  // pattern: pathOrPattern holds a field (isPattern); false for a path.
  PngWriter(std::string pathOrPattern, bool pattern, PngCompression compression,
            std::optional<PixelAspect> aspect = std::nullopt, std::uint64_t firstNumber = 1);
  ~PngWriter() override;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return written; }

  // True when path holds one %d-style field; throws UsageError when it
  // holds a % that is not one (or more than one field).
  static bool isPattern(const std::string& path);
  // The pattern with its field replaced by number, and %% by %.
  static std::string expand(const std::string& pattern, std::uint64_t number);
  // A name without a field with each %% as %: the file it stands for.
  static std::string unescaped(const std::string& name);
  // What comes before and after the pattern's field, each %% as %; the
  // field's zero padding in width.
  struct FieldParts {
    std::string before;
    std::string after;
    std::uint32_t width = 0;
  };
  static FieldParts fieldParts(const std::string& pattern);

 private:
  struct Encoded {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  void write(Encoded& file);
  void publishAll();

  std::string target;
  bool pattern;
  std::uint64_t firstNumber;
  std::uint32_t written = 0;
  // Written and sealed, not yet named; each goes when the writer does,
  // unless published.
  std::vector<std::unique_ptr<OutputFile>> files;
  std::size_t descriptorsHeld = 0;
  std::size_t descriptorBudget = 0;  // unnamed files held open at most
  PngCompression compression;
  std::optional<PixelAspect> pixelAspect;
  std::unique_ptr<EncodePipeline<Encoded>> pipeline;  // last: stops before the rest goes
};

// One picture as a palette PNG in memory; name is what errors call it.
std::vector<std::uint8_t> encodePalettePng(const Picture& picture, const std::string& name,
                                           PngCompression compression,
                                           const std::optional<PixelAspect>& aspect = std::nullopt);
