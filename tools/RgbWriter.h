// Raw RGB24 frames back to back, top row first, three bytes per pixel and
// no padding: the layout of FFmpeg's rawvideo rgb24. "-" writes to stdout.
// The RGB frame is kept from one frame to the next: while the palette
// stays, only rows whose indices changed are converted again, and each
// frame leaves in one write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ColourTable.h"
#include "FrameWriter.h"
#include "OutputFile.h"
#include "hostlib/Picture.h"

class RgbWriter final : public FrameWriter {
 public:
  explicit RgbWriter(const std::string& path);

  void add(const Picture& picture) override;
  void finish() override;

 private:
  void convertAll(const Picture& picture);

  OutputFile output;
  std::string name;
  std::FILE* file;
  Picture last;  // the indices and palette rgb was converted from
  ColourTable table;
  std::vector<std::uint8_t> rgb;
};
