// What flic encode reads besides FLIC files: GIF animations and PNG frames,
// each turned into whole frames of palette indices, a 256-colour palette per
// frame and the time each frame shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/DecodeLimits.h"
#include "hostlib/FrameDuration.h"

struct SourceFrame {
  std::vector<std::uint8_t> pixels;  // height rows of width indices
  std::array<std::uint8_t, 768> palette{};
  FrameDuration shows{1, 10};
};

struct SourceFrames {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<SourceFrame> frames;
  bool timed = false;      // the input gave the delays (GIF, APNG); PNGs give none
  bool quantised = false;  // some frame had more than 256 colours
};

// Frames take at most this many bytes in all (a frame is width x height).
constexpr std::uint64_t kMaxSourceBytes = 4ull << 30;

class SteadyPalette;

// Throws ToolError (status 1) naming the file when a picture is empty,
// larger than a FLIC's 16-bit sides or than the picture limit, or the
// frames would pass kMaxSourceBytes or the run limit with this one. It is
// called with the sizes a file's header claims, before any picture of that
// size is made.
void checkSourceSize(const std::string& path, std::uint64_t width, std::uint64_t height,
                     std::uint64_t framesSoFar, const DecodeLimits& limits = DecodeLimits());

// A composed RGB picture (width x height x 3 bytes) to a frame's indices
// and palette: steady slots while its colours fit, else libimagequant's
// palette (quantised set).
void indexFrame(SteadyPalette& steady, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                std::uint32_t height, SourceFrame& frame, bool& quantised);

// A GIF: every image composed onto the canvas as its disposal and
// transparency say, local palettes honoured, each composed frame one
// frame; what no image covers (or a disposal cleared) is black. Delays
// of 0 and 1 cs show for 10 cs, as browsers show them.
// Throws ToolError (status 1) naming the file when it cannot be read.
SourceFrames readGif(const std::string& path, const DecodeLimits& limits);

// PNG files, one frame each, in order: palette PNGs keep their indices and
// palette; others are reduced to one palette per file (exactly, when they
// hold at most 256 colours, else with libimagequant). Alpha is composed
// over black. Throws ToolError (status 1) naming the file at fault.
SourceFrames readPngs(const std::vector<std::string>& paths, const DecodeLimits& limits);

// True when the file starts with the GIF or PNG signature.
bool looksLikeGif(const std::string& path);
bool looksLikePng(const std::string& path);
