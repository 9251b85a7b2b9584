/*
 * Writes each picture row by row into an OutputFile, which finish() commits; one row buffer is
 * reused throughout.
 */
#include "RgbWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hostlib/Picture.h"
#include "hostlib/ToolError.h"

// The stream belongs to output, so output must be declared before file.
RgbWriter::RgbWriter(const std::string& path)
    : output(path), name(output.path()), file(output.stream()) {
  // Raw video is large: write it in big blocks rather than stdio's 4 KiB.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

void RgbWriter::add(const Picture& picture) {
  // Three bytes per pixel: 320 pixels take 960.
  row.resize(static_cast<std::size_t>(picture.width) * 3);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    picture.rgbRow(y, row.data());
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
      throw ToolError(kExitUnreadable, "cannot write " + name + ": " + std::strerror(errno));
  }
  ++frames;
}

void RgbWriter::finish() { output.commit(); }
