// Raw RGB24 frames back to back, top row first, three bytes per pixel and
// no padding: the layout of FFmpeg's rawvideo rgb24. "-" writes to stdout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "OutputFile.h"

class RgbWriter final : public FrameWriter {
 public:
  explicit RgbWriter(const std::string& path);

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return frames; }

 private:
  OutputFile output;
  std::string name;
  std::FILE* file;
  std::vector<std::uint8_t> row;
  std::uint32_t frames = 0;
};
