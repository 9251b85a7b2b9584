#include "RgbWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hostlib/ToolError.h"

RgbWriter::RgbWriter(const std::string& path)
    : output(path), name(output.path()), file(output.stream()) {
  // Each frame is written whole in one call; stdio's buffer would only
  // copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
}

void RgbWriter::convertAll(const Picture& picture) {
  last = picture;
  table.load(picture.palette);
  rgb.resize(picture.rgbBytes());
  table.convert(picture.indices.data(), picture.indices.size(), rgb.data());
}

void RgbWriter::add(const Picture& picture) {
  if (picture.width != last.width || picture.height != last.height ||
      picture.palette != last.palette) {
    convertAll(picture);
  } else {
    const std::size_t width = picture.width;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      const std::uint8_t* now = picture.row(y);
      std::uint8_t* held = last.indices.data() + y * width;
      if (std::memcmp(now, held, width) == 0) continue;
      std::memcpy(held, now, width);
      table.convert(now, width, rgb.data() + y * width * 3);
    }
  }
  if (std::fwrite(rgb.data(), 1, rgb.size(), file) != rgb.size())
    throw ToolError(kExitUnreadable, "cannot write " + name + ": " + std::strerror(errno));
}

void RgbWriter::finish() { output.commit(); }
