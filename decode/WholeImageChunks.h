// Chunks that rewrite every row of a picture.
//
// BLACK (13): no payload read; every pixel becomes 0.
//
// BYTE_RUN (15), also the stamp's FPS_BRUN: one compressed line per row:
//   BYTE  packet count (never read)
//   packets until the row is covered, each a signed BYTE count:
//     -128..-1  -count literal bytes follow
//      0..127   one byte follows, written count times (0 writes nothing)
//   A packet reaching past the row end is clipped; the next line starts at
//   the next row whatever the last packet did.
//
// FLI_COPY (16), also the stamp's FPS_COPY: rows of raw bytes, top first.
#pragma once

#include "decode/Raster.h"

class InputWindow;

void decodeBlack(const Raster& image);
void decodeByteRun(InputWindow& in, const Raster& destination);
void decodeCopy(InputWindow& in, const Raster& destination);
