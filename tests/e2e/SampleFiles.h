// Small FLIC files made for the end-to-end tests, each with the frames it
// must decode to, worked out here from the same operations that build its
// chunks (not by running any decoder).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ExpectedFrame {
  std::vector<std::uint8_t> indices;  // height rows of width bytes
  std::array<std::uint8_t, 768> palette{};
};

struct Sample {
  std::string name;  // file name, e.g. "looped.flc"
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t delayMs = 0;
  std::uint32_t aspectX = 1;
  std::uint32_t aspectY = 1;
  bool fli = false;
  std::uint32_t fliSpeed = 0;         // FLI: the header's speed in 1/70 s
  std::vector<ExpectedFrame> frames;  // frames 1..N; empty when none decode
  // The postage stamp, when the file has one.
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
  std::vector<std::uint8_t> stamp;

  std::uint32_t frameCount() const { return static_cast<std::uint32_t>(frames.size()); }
  // RGB24 of frame number (1-based).
  std::vector<std::uint8_t> rgb(std::uint32_t frame) const;
};

// Every sample: playable files (looped.flc, unlooped.flc, still.flc,
// still-ring.flc, anim.flc, anim.fli, stamp.flc) and broken ones
// (damaged.flc: frame 3 has a bad frame type; damaged-first.flc: frame 1
// has; cut-header.flc; cut-frames.flc:
// the data ends inside frame 2 of 3, so only frame 1 is given;
// empty-image.flc; not-flic.txt).
const std::vector<Sample>& samples();
const Sample& sampleNamed(const std::string& name);

// Writes every sample into folder.
void writeSamples(const std::string& folder);
