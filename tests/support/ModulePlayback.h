// A FLIC file played through the module's reader in memory: open, then
// advance(1) again and again, each picture and palette kept. What a host
// would show, step by step, without the host library.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decode/ByteAllocator.h"
#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"
#include "support/MemoryStream.h"

struct PlayedPicture {
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> palette{};
  bool operator==(const PlayedPicture&) const = default;
};

struct Playback {
  bool opened = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  std::uint32_t delayMs = 0;
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
  std::vector<PlayedPicture> steps;   // open's picture, then one per advance
  std::vector<std::int32_t> answers;  // what each advance answered
  bool hasStamp = false;
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
  std::vector<std::uint8_t> stamp;  // as it stood after open
};

// Plays `file` for open plus `advances` steps (fewer if a step fails).
inline Playback playThroughModule(std::vector<std::uint8_t> file, std::uint32_t advances) {
  Playback out;
  MemoryStream stream(std::move(file));
  FlicImageReader reader(&stream, ByteAllocator::system());
  out.opened = reader.open(0) == 1;
  if (!out.opened) return out;
  auto attribute = [&](std::uint32_t tag) {
    VornCell cell = 0;
    reader.getAttribute(tag, &cell);
    return cell;
  };
  out.width = static_cast<std::uint32_t>(attribute(ImageWidth));
  out.height = static_cast<std::uint32_t>(attribute(ImageLength));
  out.frames = static_cast<std::uint32_t>(attribute(FrameCount));
  out.delayMs = static_cast<std::uint32_t>(attribute(FrameDelay));
  out.aspectX = static_cast<std::uint32_t>(attribute(AspectX));
  out.aspectY = static_cast<std::uint32_t>(attribute(AspectY));

  const std::uint32_t zero = 0;
  if (reader.requestAttribute(ImageWidth, &zero) == 1) {
    out.hasStamp = true;
    out.stampWidth = static_cast<std::uint32_t>(attribute(ImageWidth));
    out.stampHeight = static_cast<std::uint32_t>(attribute(ImageLength));
    out.stamp.resize(std::size_t{out.stampWidth} * out.stampHeight);
    for (std::uint32_t y = 0; y < out.stampHeight; ++y)
      reader.readRow(static_cast<std::int32_t>(y),
                     out.stamp.data() + std::size_t{y} * out.stampWidth);
    const std::uint32_t full = out.width;
    reader.requestAttribute(ImageWidth, &full);
  }

  auto keep = [&] {
    PlayedPicture picture;
    picture.pixels.resize(std::size_t{out.width} * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y)
      reader.readRow(static_cast<std::int32_t>(y),
                     picture.pixels.data() + std::size_t{y} * out.width);
    std::memcpy(picture.palette.data(), reinterpret_cast<const void*>(attribute(ColorMap)), 768);
    out.steps.push_back(std::move(picture));
  };
  keep();
  for (std::uint32_t i = 0; i < advances; ++i) {
    const std::int32_t answer = reader.advance(1);
    out.answers.push_back(answer);
    if (answer == 0) break;
    keep();
  }
  return out;
}
