// The postage-stamp chunk of frame 1: a small picture in the six-cube
// palette, in the smallest of its three forms.
//
//   WORD height, WORD width, WORD 1 (the stamp is in the six-cube colours),
//   then a sub-chunk: DWORD size, WORD type, data:
//     15 (rows as BYTE_RUN rows), 16 (rows as they are), or
//     18 (a 256-byte table from picture index to stamp pixel: only for a
//         stamp of the picture's own size, which it translates in place).
#pragma once

#include "encode/ChunkPayloads.h"
#include "encode/FlicEncoder.h"

namespace flic::encode {

// The stamp's chunk payload for the picture of frame 1 (the chunk stands
// behind the picture's own chunks, so a translation reads frame 1).
Bytes stampPayload(RowPlanner& planner, const std::uint8_t* pixels, const std::uint8_t* palette,
                   std::uint32_t width, std::uint32_t height);

}  // namespace flic::encode
