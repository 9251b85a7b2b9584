// Delta chunks: only the pixels that changed since the previous frame.
//
// DELTA_FLI (12):
//   WORD lines to skip (first row written), WORD line count (0: nothing),
//   then one record per row downward:
//     BYTE packet count, then per packet:
//       BYTE column skip, signed BYTE count:
//         0..127    count literal pixels follow
//         -128..-1  one pixel follows, written -count times
//
// DELTA_FLC (7):
//   signed WORD line count (0 or negative: nothing), then line records:
//     opcode WORDs, told apart by their top two bits:
//       0x  packet count, ends the opcodes
//       11  skip: the current row moves down by -(signed word)
//       10  last byte: low byte goes to the last column of the current row
//     then per packet: BYTE column skip (pixels), signed BYTE count:
//       0..127    2 x count literal pixels follow
//       -128..-1  one pixel pair follows, written -count times
//
// Column skips count from where the previous run ended. Runs and rows that
// fall outside the image are consumed but not written.
#pragma once

#include "decode/Raster.h"

class InputWindow;

void decodeDeltaFli(InputWindow& in, const Raster& image);
void decodeDeltaFlc(InputWindow& in, const Raster& image);
