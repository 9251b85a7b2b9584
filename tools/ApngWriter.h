// Animated PNG, lossless, looping forever. Frames whose pixels all show
// as before merge into one longer delay; a changed frame is written as
// the rectangle around its changed pixels over the frame before (dispose
// none, blend source). Delays are exact fractions of a second.
//
// APNG has one palette for every frame, so in shared-palette mode each
// frame's colours are gathered into one table of at most 256 colours
// (patched into the header at the end); when a file shows more colours
// than that over its frames, add() throws ApngPaletteOverflow and the
// conversion is run again in RGB mode.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ApngFrameEncoder.h"
#include "FrameWriter.h"
#include "OutputFile.h"
#include "OutputTiming.h"

class ApngPaletteOverflow : public std::runtime_error {
 public:
  ApngPaletteOverflow() : std::runtime_error("more than 256 colours over the frames") {}
};

class ApngWriter final : public FrameWriter {
 public:
  enum class Colours { shared, rgb };

  ApngWriter(const std::string& path, const OutputSettings& settings, Colours colours);

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return images; }

  // The delay of a frame shown for frames x duration, as 16-bit APNG
  // fields: exact when they fit, else the nearest they can hold.
  static std::pair<std::uint16_t, std::uint16_t> delayFields(const FrameDuration& duration,
                                                             std::uint64_t frames);

 private:
  void toCanvas(const Picture& picture, ApngCanvas& canvas);
  void writeBytes(const std::vector<std::uint8_t>& bytes);
  void writePending();
  std::vector<std::uint8_t> animationControl() const;
  std::vector<std::uint8_t> paletteChunk() const;

  OutputFile output;
  OutputSettings settings;
  Colours mode;
  long animationControlAt = 0;
  long paletteAt = 0;
  std::uint32_t sequence = 0;
  std::uint32_t images = 0;

  // Shared-palette mode: the table so far and this frame's index map.
  std::vector<std::uint8_t> sharedPalette;  // RGB triples
  std::unordered_map<std::uint32_t, std::uint8_t> sharedIndex;
  std::array<std::uint8_t, 768> lutPalette{};
  std::array<std::int16_t, 256> lut{};
  bool lutValid = false;

  ApngCanvas shown;  // the frame before, as the viewer shows it
  bool started = false;
  ApngEncodedFrame pending;
  std::uint64_t pendingFrames = 0;
};
