// Animated PNG, lossless, looping forever unless told a number of plays.
// With a transparent key its pixels are clear: in shared-palette mode
// entry 0 of the table is kept for them (and made clear by tRNS), in RGB
// mode the frames are RGBA. Frames whose pixels all show
// as before merge into one longer delay; a changed frame is written as
// the rectangle around its changed pixels over the frame before (dispose
// none, blend source). Delays are exact fractions of a second.
//
// APNG has one palette for every frame, so in shared-palette mode each
// frame's colours are gathered into one table of at most 256 colours
// (patched into the header at the end); when a file shows more colours
// than that over its frames, add() throws ApngPaletteOverflow and the
// conversion is run again in RGB mode.
//
// The colours are mapped on the caller's thread (the shared table grows in
// frame order); finding the changed rectangle against the frame before
// and compressing it (encodeApngFrame) run on EncodePipeline's workers,
// and the frames are merged and written in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ApngFrameEncoder.h"
#include "EncodePipeline.h"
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
  // The pipeline, declared last, stops its workers first; neither its jobs
  // nor its destructor touch the rest of the writer.
  ~ApngWriter() override = default;
  ApngWriter(const ApngWriter&) = delete;
  ApngWriter& operator=(const ApngWriter&) = delete;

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
  // Takes the next encoded frame in order.
  void take(ApngEncodedFrame& frame);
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

  std::shared_ptr<const ApngCanvas> previous;  // the frame added last
  ApngEncodedFrame pending;                    // written once its delay is known
  std::uint64_t pendingFrames = 0;
  std::unique_ptr<EncodePipeline<ApngEncodedFrame>> pipeline;  // last: its workers stop first
};
