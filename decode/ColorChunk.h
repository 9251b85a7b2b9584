// COLOR_256 (type 4) and COLOR_64 (type 11).
//
//   WORD  packets
//   per packet:  BYTE skip (entries passed over), BYTE count (0 = 256),
//                count x (red, green, blue)
//
// COLOR_64 components are 0..63 and are stored shifted left by two within
// eight bits. Entries named past 255 are dropped; a packet whose colours the
// window cannot supply ends the chunk.
#pragma once

#include <cstdint>

class InputWindow;

void decodeColorChunk(InputWindow& in, std::uint8_t* palette, bool sixBitComponents);
