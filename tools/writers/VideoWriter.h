// H.264 in MP4 or VP9 in WebM through FFmpeg's libraries (libavformat,
// libavcodec, libswscale), in this process. Every frame is encoded at the
// exact frame rate, taken as the stream's rational time base; the picture
// is scaled up by a whole factor with nearest-neighbour sampling (pixel art
// stays sharp), padded with black to even dimensions (nothing is cropped)
// and converted to yuv420p, which every player takes. The pixel aspect is
// the stream's sample aspect ratio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "OutputFile.h"
#include "OutputTiming.h"
#include "VideoOutput.h"

struct AVCodec;
struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct AVIOContext;

class VideoWriter final : public FrameWriter {
 public:
  // Throws ToolError when the output cannot be made; what it allocated
  // before is released.
  VideoWriter(const std::string& path, const OutputSettings& settings, VideoContainer container);
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return static_cast<std::uint32_t>(nextPts); }

  // The default scale: 1 from 480 rows up, else the smallest even factor
  // that brings the height to at least 480 rows (smaller while the width
  // would pass 4096). Even, because yuv420p keeps one colour per 2 x 2
  // block: with an odd factor blocks straddle pixel edges and colours
  // bleed (35 dB where an even factor gives over 40).
  static std::uint32_t defaultScale(std::uint32_t width, std::uint32_t height);

 private:
  // The constructor's part that makes FFmpeg's objects, up to the header.
  void open(const AVCodec* encoder, bool mp4);
  // Frees every FFmpeg object made so far: for the destructor, and for the
  // constructor when open throws.
  void release();
  [[noreturn]] void fail(const std::string& what, int error);
  void check(int result, const char* what);
  void drain();

  OutputFile output;
  OutputSettings settings;
  std::uint32_t factor = 1;
  std::uint32_t scaledWidth = 0;
  std::uint32_t scaledHeight = 0;
  std::uint32_t paddedWidth = 0;
  std::uint32_t paddedHeight = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* converter = nullptr;
  std::vector<std::uint8_t> rgb;  // the scaled, padded frame
  std::int64_t nextPts = 0;
};
