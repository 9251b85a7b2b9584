/*
 * Wraps libflic's C calls in values that tests can compare. A test opens a decoder, draws frames
 * from it with walk, and can hold their records against changesOf, which uses only pixels and
 * palettes and so cannot repeat a decoder's mistake. The decoder keeps its position between walks,
 * so a second walk goes on where the first ended unless the test rewinds.
 */
#include "LibflicSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

OpenResult openPath(const std::string& path, const flic_options* options) {
  flic_decoder* made = nullptr;
  OpenResult result;
  result.error = flic_open_path(path.c_str(), options, &made);
  // From here the result owns the decoder and closes it; when opening fails, it holds null beside
  // the error.
  result.decoder.reset(made);
  return result;
}

OpenResult openMemory(const std::vector<std::uint8_t>& bytes, const flic_options* options) {
  flic_decoder* made = nullptr;
  OpenResult result;
  result.error = flic_open_memory(bytes.data(), bytes.size(), options, &made);
  result.decoder.reset(made);
  return result;
}

flic_io CallbackBytes::io() {
  flic_io callbacks{};
  // The callbacks point back to this object, so it must neither move nor be destroyed while a
  // decoder uses them.
  callbacks.user = this;
  callbacks.size = bytes.size();
  callbacks.read = [](void* user, void* buffer, std::size_t count) -> std::size_t {
    auto* self = static_cast<CallbackBytes*>(user);
    // Seeking accepts any offset, so the position may lie beyond the end. Returning here also
    // keeps the subtraction below from wrapping.
    if (self->position >= self->bytes.size()) return 0;
    const std::size_t got = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, self->bytes.size() - self->position));
    // With failAfter 10 and position 8, a read of 2 bytes succeeds and a read of 4 fails, since 12
    // > 10. A failed read copies nothing and leaves the position alone.
    if (self->position + got > self->failAfter) return FLIC_IO_FAILED;
    std::memcpy(buffer, self->bytes.data() + self->position, got);
    self->position += got;
    return got;
  };
  callbacks.seek = [](void* user, std::uint64_t offset) {
    static_cast<CallbackBytes*>(user)->position = offset;
    return 0;
  };
  return callbacks;
}

Walk walk(flic_decoder* decoder, flic_format format, std::uint32_t count) {
  const flic_info* info = flic_get_info(decoder);
  const std::size_t pixelBytes = format == FLIC_INDICES ? 1 : format == FLIC_RGB ? 3 : 4;
  const std::size_t stride = info->width * pixelBytes;
  Walk out;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::vector<std::uint8_t> pixels(stride * info->height);
    Palette palette{};
    flic_frame frame{};
    // Each call overwrites end, so it stays FLIC_OK when all count frames were given.
    out.end = flic_next_frame(decoder, format, pixels.data(), stride, pixels.size(), palette.data(),
                              &frame);
    if (out.end != FLIC_OK) break;
    out.pixels.push_back(std::move(pixels));
    out.palettes.push_back(palette);
    out.frames.push_back(frame);
  }
  out.stop = flic_get_stop(decoder);
  out.stopText = flic_stop_text(decoder);
  return out;
}

std::vector<std::uint8_t> toRgb(const std::vector<std::uint8_t>& indices, const Palette& palette) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  // Index 2 takes palette bytes 6 to 8. The product is an int, so index 255 reaches 765 without
  // wrapping.
  for (const std::uint8_t index : indices)
    rgb.insert(rgb.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
  return rgb;
}

namespace {

// A bounding box with inclusive edges: columns 2 to 5 give a width of 4. The flag is needed
// because 0 is a valid coordinate; without any point the rectangle is all zeros.
struct Box {
  bool empty = true;
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  void add(std::uint32_t x, std::uint32_t y) {
    if (empty) {
      left = right = x;
      top = bottom = y;
      empty = false;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  flic_rect rect() const {
    return empty ? flic_rect{} : flic_rect{left, top, right - left + 1, bottom - top + 1};
  }
};

}  // namespace

ExpectedChanges changesOf(const std::vector<std::uint8_t>& beforeIndices, const Palette& before,
                          const std::vector<std::uint8_t>& afterIndices, const Palette& after,
                          std::uint32_t width, std::uint32_t height) {
  ExpectedChanges expected;
  Box indices;
  Box colours;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      const std::uint8_t was = beforeIndices[at];
      const std::uint8_t now = afterIndices[at];
      if (was != now) indices.add(x, y);
      // Colours are compared through each frame's own palette. A pixel moved to another entry of
      // equal colour is changed but not recoloured; a palette change alone does the reverse.
      if (std::memcmp(&before[3 * was], &after[3 * now], 3) != 0) colours.add(x, y);
    }
  expected.changed = indices.rect();
  expected.recoloured = colours.rect();
  bool any = false;
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < 256; ++i)
    if (std::memcmp(&before[3 * i], &after[3 * i], 3) != 0) {
      if (!any) expected.paletteFirst = i;
      any = true;
      last = i;
    }
  // The range runs from the first to the last difference, including equal entries between: 3 and
  // 10 give first 3, count 8.
  if (any) expected.paletteCount = last - expected.paletteFirst + 1;
  return expected;
}

std::string describe(const flic_rect& rect) {
  return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) +
         "x" + std::to_string(rect.height);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
