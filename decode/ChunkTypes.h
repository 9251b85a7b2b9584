// FLIC chunk and sub-chunk type numbers, the same in FLI and FLC files.
#pragma once

#include <cstdint>

enum ChunkType : std::uint16_t {
  DELTA_FLC = 7,
  COLOR_256 = 4,
  COLOR_64 = 11,
  DELTA_FLI = 12,
  BLACK = 13,
  BYTE_RUN = 15,
  FLI_COPY = 16,
  PSTAMP = 18,
};

enum StampType : std::uint16_t {
  FPS_BRUN = 15,
  FPS_COPY = 16,
  FPS_XLAT256 = 18,
};

constexpr std::uint16_t FRAME_TYPE = 0xF1FA;
constexpr std::uint16_t FLI_MAGIC = 0xAF11;
constexpr std::uint16_t FLC_MAGIC = 0xAF12;
// The record some writers put between the file header and frame 1 (their
// own settings, no picture); frame 1's position leads past it.
constexpr std::uint16_t PREFIX_TYPE = 0xF100;
