// Payloads of the chunks the encoder writes (what follows the 6-byte chunk
// header), each as small as its format allows. Pictures are `height` rows of
// `width` bytes, top row first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "encode/RowPlans.h"

namespace flic::encode {

using Bytes = std::vector<std::uint8_t>;

inline void putWord(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void putDword(Bytes& out, std::uint32_t v) {
  putWord(out, v & 0xFFFF);
  putWord(out, v >> 16);
}

inline void setDword(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// BYTE_RUN rows: per row a packet-count byte (the count, 255 when there are
// more) and the row's packets. With maxPackets 255 a row that needs more is
// planned again with fewer, longer packets; nothing when even that fails.
std::optional<Bytes> byteRunPayload(RowPlanner& planner, const std::uint8_t* picture,
                                    std::uint32_t width, std::uint32_t height,
                                    std::uint32_t maxPackets);

// FLI_COPY: the rows as they are.
Bytes copyPayload(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height);

// DELTA_FLI: WORD first changed row, WORD rows to the last changed one,
// then per row a packet-count byte and packets of (skip byte, signed count:
// > 0 that many literal bytes follow, < 0 one byte repeated). Nothing when
// a row needs more than 255 packets, or when nothing changed.
std::optional<Bytes> deltaFliPayload(RowPlanner& planner, const std::uint8_t* before,
                                     const std::uint8_t* after, std::uint32_t width,
                                     std::uint32_t height);

// DELTA_FLC: WORD changed rows, then per changed row the skip words for the
// unchanged rows above it (-16384 at most each), a WORD packet count and
// packets of (skip byte, signed count of pairs: > 0 literal pairs, < 0 one
// pair repeated). Nothing when nothing changed, when a width of 1 changes
// (pairs cannot write it), or a count passes what the fields hold.
std::optional<Bytes> deltaFlcPayload(RowPlanner& planner, const std::uint8_t* before,
                                     const std::uint8_t* after, std::uint32_t width,
                                     std::uint32_t height);

// COLOR_256 (components as they are) or COLOR_64 (components stored divided
// by 4: `after` must hold multiples of 4): one packet per run of entries
// where `after` differs from `before` or `force` is set (joining two runs
// across even one entry costs 3 bytes, a packet header 2). Nothing when no
// entry is to be written.
std::optional<Bytes> colourPayload(const std::uint8_t* before, const std::uint8_t* after,
                                   const bool* force, bool sixBit);

}  // namespace flic::encode
