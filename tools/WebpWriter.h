// Animated WebP through libwebp's animation encoder, looping forever
// unless told a number of plays: lossless unless a quality is given, the
// pixels of a transparent key clear (RGBA frames). Frame times are whole milliseconds
// taken from the exact clock (frame k starts at round(k x duration)), so
// the total never drifts by more than half a millisecond. The encoder
// itself merges unchanged frames and writes changed rectangles. WebP has
// no field for the pixel aspect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "OutputFile.h"
#include "OutputTiming.h"

struct WebPAnimEncoder;
struct WebPConfig;

class WebpWriter final : public FrameWriter {
 public:
  WebpWriter(const std::string& path, const OutputSettings& settings);
  ~WebpWriter() override;
  WebpWriter(const WebpWriter&) = delete;
  WebpWriter& operator=(const WebpWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  // libwebp merges unchanged frames itself and does not tell: frames added.
  std::uint32_t imagesWritten() const override { return static_cast<std::uint32_t>(frames); }

  // When frame number k (from 0) starts, in whole milliseconds.
  static int startMs(const FrameDuration& duration, std::uint64_t k);

 private:
  [[noreturn]] void fail(const std::string& what);

  OutputFile output;
  OutputSettings settings;
  WebPAnimEncoder* encoder = nullptr;
  std::unique_ptr<WebPConfig> config;  // the same for every frame
  std::vector<std::uint8_t> rgb;
  std::uint64_t frames = 0;
};
