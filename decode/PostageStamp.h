// PSTAMP (18): the postage stamp, a small picture in the six-cube palette.
//
//   WORD  stamp height         WORD  stamp width        WORD  (not read)
//   DWORD sub-chunk size (not read)                      WORD  sub-chunk type
//   then by sub-chunk type:
//     15 FPS_BRUN     stamp rows in BYTE_RUN line form
//     16 FPS_COPY     stamp rows of raw bytes
//     18 FPS_XLAT256  256-byte table: stamp byte i = table[image byte i],
//                     for the first min(stamp, image) bytes in memory order
//     other           no pixels
//
// Every stamp chunk replaces the stamp with a new zeroed buffer of its size.
// A chunk cut short inside its 12 leading bytes, or whose buffer cannot be
// allocated, leaves the previous stamp as it was.
#pragma once

#include <cstdint>

#include "decode/Raster.h"

class ByteAllocator;
class InputWindow;

struct Stamp {
  std::uint8_t* pixels = nullptr;  // null until the first stamp chunk
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

void decodePostageStamp(InputWindow& in, Stamp& stamp, const Raster& image,
                        const ByteAllocator& allocator);
