// Reading back animated outputs with decoders that are not flic's: FFmpeg
// (its apng decoder, ffprobe for MP4 and WebM) and libwebp's animation
// decoder. Pixels always come back as RGB24 frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using RgbFrame = std::vector<std::uint8_t>;

// The animation chunks of an APNG as stored, walked here byte by byte
// (independent of the writer): acTL and each fcTL in order, and pHYs.
// fcTL and fdAT share one run of sequence numbers, 0, 1, 2, ... in file
// order; a gap or a repeat throws std::runtime_error, so every test that
// reads an APNG back checks them.
struct ApngChunks {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t colourType = 0;
  std::uint32_t numFrames = 0;
  std::uint32_t numPlays = 0;
  struct Control {
    std::uint32_t width, height, left, top;
    std::uint32_t delayNum, delayDen;
  };
  std::vector<Control> frames;
  std::uint32_t sequenceChunks = 0;  // fcTL and fdAT chunks seen
  bool hasPhys = false;
  std::uint32_t physX = 0;
  std::uint32_t physY = 0;
  bool crcsGood = true;
};
ApngChunks readApngChunks(const std::string& path);

// Every frame FFmpeg decodes, one per stored frame (no frame rate
// conversion), as RGB24 (or another of FFmpeg's pixel formats, e.g.
// "rgba", with frameBytes to match). An .apng has its chunks walked first
// (readApngChunks), for the sequence numbers FFmpeg does not check.
std::vector<RgbFrame> ffmpegFrames(const std::string& path, std::size_t frameBytes,
                                   const std::string& pixelFormat = "rgb24");

// What ffprobe says of the first video stream and its frames.
struct ProbedVideo {
  std::string codec;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixelFormat;
  std::string sampleAspect;  // "6:5", or "N/A"/"1:1"
  std::int64_t timeBaseNum = 0;
  std::int64_t timeBaseDen = 1;
  std::vector<std::int64_t> pts;  // per frame, in the time base
};
ProbedVideo probeVideo(const std::string& path);

struct WebpAnimation {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t loopCount = 1;
  std::vector<RgbFrame> frames;
  std::vector<std::vector<std::uint8_t>> alpha;  // per frame, one byte a pixel
  std::vector<int> endMs;                        // when each frame stops showing
};
// Throws std::runtime_error when libwebp cannot decode it.
WebpAnimation readWebp(const std::string& path);

// Peak signal-to-noise ratio of b against a, in dB (infinity when equal).
double psnr(const RgbFrame& a, const RgbFrame& b);

// Scales RGB24 by a whole factor, nearest neighbour, into a padded size
// (the padding black).
RgbFrame scaleNearest(const RgbFrame& rgb, std::uint32_t width, std::uint32_t height,
                      std::uint32_t factor, std::uint32_t paddedWidth, std::uint32_t paddedHeight);
