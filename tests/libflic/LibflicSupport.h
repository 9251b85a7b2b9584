// Decoding through libflic's C interface for the tests: decoders that close
// themselves, every frame of a walk with its palette and change record, and
// what those records must say, worked out from the frames alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flic/flic.h"

struct DecoderCloser {
  void operator()(flic_decoder* decoder) const { flic_close(decoder); }
};
using DecoderPtr = std::unique_ptr<flic_decoder, DecoderCloser>;

struct OpenResult {
  flic_error error = FLIC_ERR_INTERNAL;
  DecoderPtr decoder;
};
OpenResult openPath(const std::string& path, const flic_options* options = nullptr);
OpenResult openMemory(const std::vector<std::uint8_t>& bytes,
                      const flic_options* options = nullptr);

// A caller's stream over bytes, for flic_open_io; failAfter: the read that
// delivers the byte at this offset fails instead.
struct CallbackBytes {
  std::vector<std::uint8_t> bytes;
  std::uint64_t position = 0;
  std::uint64_t failAfter = UINT64_MAX;
  flic_io io();
};

using Palette = std::array<std::uint8_t, 768>;

struct Walk {
  std::vector<std::vector<std::uint8_t>> pixels;  // one per frame given, packed rows
  std::vector<Palette> palettes;
  std::vector<flic_frame> frames;
  flic_error end = FLIC_OK;  // what the call after the last frame given answered
  flic_stop stop{};
  std::string stopText;
};

// Up to count frames in format, rows packed (stride = width x bytes a pixel).
Walk walk(flic_decoder* decoder, flic_format format, std::uint32_t count);

// Frame indices and palette as RGB24.
std::vector<std::uint8_t> toRgb(const std::vector<std::uint8_t>& indices, const Palette& palette);

// What a change record must hold between two frames, from their pixels.
struct ExpectedChanges {
  flic_rect changed{};
  flic_rect recoloured{};
  std::uint32_t paletteFirst = 0;
  std::uint32_t paletteCount = 0;
};
ExpectedChanges changesOf(const std::vector<std::uint8_t>& beforeIndices, const Palette& before,
                          const std::vector<std::uint8_t>& afterIndices, const Palette& after,
                          std::uint32_t width, std::uint32_t height);

std::string describe(const flic_rect& rect);

std::vector<std::uint8_t> fileBytes(const std::string& path);
