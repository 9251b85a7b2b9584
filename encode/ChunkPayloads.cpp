/*
 * Turns pictures and palettes into chunk payloads: a RowPlanner splits each row into packets, and
 * the code here writes those packets in the byte form of the chunk. The run-length and delta
 * writers share one retry scheme, in which a plan with too many packets is asked for again at a
 * rising penalty. Each plan is written out before the planner is asked for the next row. A result
 * without a value means that this chunk cannot or need not be written, and the caller then uses
 * another or none.
 */
#include "encode/ChunkPayloads.h"

#include <algorithm>
#include <cstring>

namespace flic::encode {

namespace {

// The penalties tried are 0, then 1, 2, 4 and so on up to this value, so a row is planned at most
// 12 times.
constexpr std::uint32_t kMaxPenalty = 1u << 10;

std::size_t rowAt(std::uint32_t y, std::uint32_t width) { return std::size_t{y} * width; }

// The signs are the reverse of those in delta packets: a run stores its length as it is, a literal
// stores it negated. A literal of 3 bytes gets 256 - 3 = 253, which is -3 in a signed byte. Runs
// may therefore be at most 127 long and literals at most 128.
void appendByteRunRow(Bytes& out, const std::uint8_t* row, const std::vector<Packet>& packets) {
  out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(packets.size(), 255)));
  for (const Packet& p : packets) {
    if (p.replicate) {
      out.push_back(static_cast<std::uint8_t>(p.length));
      out.push_back(row[p.start]);
    } else {
      out.push_back(static_cast<std::uint8_t>(256 - p.length));
      out.insert(out.end(), row + p.start, row + p.start + p.length);
    }
  }
}

// The packets of a delta row in the file's form: empty packets for skips
// above 255, then (skip, count, data) with the count in units.
void appendDeltaPackets(Bytes& out, const std::uint8_t* row, const std::vector<Packet>& packets,
                        std::uint32_t unit) {
  // The end of the last packet written. Packets must come in rising order without overlap, or the
  // unsigned gap would wrap.
  std::uint32_t column = 0;
  for (const Packet& p : packets) {
    std::uint32_t gap = p.start - column;
    // A gap of 600 takes two fillers of 255 and leaves 90 for the skip byte of the real packet.
    for (std::uint32_t i = fillerPackets(gap); i > 0; --i) {
      out.push_back(255);
      out.push_back(0);
      gap -= 255;
    }
    out.push_back(static_cast<std::uint8_t>(gap));
    // Lengths must be multiples of the unit, because the division drops a remainder while the
    // literal branch copies p.length bytes. A run of 10 bytes in pairs is 5 units, stored as 251
    // (-5) and followed by a single pair.
    const std::uint32_t units = p.length / unit;
    if (p.replicate) {
      out.push_back(static_cast<std::uint8_t>(256 - units));
      out.insert(out.end(), row + p.start, row + p.start + unit);
    } else {
      out.push_back(static_cast<std::uint8_t>(units));
      out.insert(out.end(), row + p.start, row + p.start + p.length);
    }
    column = p.start + p.length;
  }
}

// The row's delta plan with at most `limit` packets, or null.
const std::vector<Packet>* limitedDelta(RowPlanner& planner, const std::uint8_t* before,
                                        const std::uint8_t* after, std::uint32_t width,
                                        std::uint32_t unit, std::uint32_t limit) {
  for (std::uint32_t penalty = 0; penalty <= kMaxPenalty;
       penalty = penalty == 0 ? 1 : 2 * penalty) {
    const std::vector<Packet>& plan = planner.delta(before, after, width, unit, penalty);
    if (deltaPacketCount(plan) <= limit) return &plan;
  }
  return nullptr;
}

}  // namespace

std::optional<Bytes> byteRunPayload(RowPlanner& planner, const std::uint8_t* picture,
                                    std::uint32_t width, std::uint32_t height,
                                    std::uint32_t maxPackets) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = picture + rowAt(y, width);
    const std::vector<Packet>* plan = nullptr;
    for (std::uint32_t penalty = 0; penalty <= kMaxPenalty;
         penalty = penalty == 0 ? 1 : 2 * penalty) {
      const std::vector<Packet>& candidate = planner.byteRun(row, width, penalty);
      if (candidate.size() <= maxPackets) {
        plan = &candidate;
        break;
      }
    }
    if (plan == nullptr) return std::nullopt;
    appendByteRunRow(out, row, *plan);
  }
  return out;
}

Bytes copyPayload(const std::uint8_t* picture, std::uint32_t width, std::uint32_t height) {
  return Bytes(picture, picture + rowAt(height, width));
}

std::optional<Bytes> deltaFliPayload(RowPlanner& planner, const std::uint8_t* before,
                                     const std::uint8_t* after, std::uint32_t width,
                                     std::uint32_t height) {
  auto same = [&](std::uint32_t y) {
    return std::memcmp(before + rowAt(y, width), after + rowAt(y, width), width) == 0;
  };
  std::uint32_t first = 0;
  while (first < height && same(first)) ++first;
  if (first == height) return std::nullopt;
  // Row first differs, so the backward search stops there at the latest and cannot pass row 0. If
  // only rows 10 and 14 changed, the payload covers 5 rows, the unchanged ones between them
  // included.
  std::uint32_t last = height - 1;
  while (same(last)) --last;

  Bytes out;
  putWord(out, first);
  putWord(out, last - first + 1);
  for (std::uint32_t y = first; y <= last; ++y) {
    const std::uint8_t* row = after + rowAt(y, width);
    const std::vector<Packet>* plan =
        limitedDelta(planner, before + rowAt(y, width), row, width, 1, 255);
    if (plan == nullptr) return std::nullopt;
    // This must equal the number of packets appendDeltaPackets writes, fillers included, because a
    // reader takes exactly that many.
    out.push_back(static_cast<std::uint8_t>(deltaPacketCount(*plan)));
    appendDeltaPackets(out, row, *plan, 1);
  }
  return out;
}

std::optional<Bytes> deltaFlcPayload(RowPlanner& planner, const std::uint8_t* before,
                                     const std::uint8_t* after, std::uint32_t width,
                                     std::uint32_t height) {
  Bytes out;
  // Holds the place of the record count, which is known only after the last row.
  putWord(out, 0);
  std::uint32_t records = 0;
  std::uint32_t skipped = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* was = before + rowAt(y, width);
    const std::uint8_t* row = after + rowAt(y, width);
    if (std::memcmp(was, row, width) == 0) {
      ++skipped;
      continue;
    }
    if (width < 2) return std::nullopt;
    // Packet counts stay below 0x4000: words with bit 14 set mean other
    // things to some readers.
    const std::vector<Packet>* plan = limitedDelta(planner, was, row, width, 2, 0x3FFF);
    if (plan == nullptr || records == 0x7FFF) return std::nullopt;
    // The words are negative 16-bit numbers: 20000 rows give 0xC000 (-16384) and 0xF1E0 (-3616).
    // The loop leaves skipped at 0 for the next record. Unchanged rows at the bottom get no words,
    // since this runs only ahead of a changed row.
    for (; skipped > 0; skipped -= std::min<std::uint32_t>(skipped, 16384))
      putWord(out, 0x10000 - std::min<std::uint32_t>(skipped, 16384));
    putWord(out, deltaPacketCount(*plan));
    appendDeltaPackets(out, row, *plan, 2);
    ++records;
  }
  if (records == 0) return std::nullopt;
  out[0] = static_cast<std::uint8_t>(records);
  out[1] = static_cast<std::uint8_t>(records >> 8);
  return out;
}

std::optional<Bytes> colourPayload(const std::uint8_t* before, const std::uint8_t* after,
                                   const bool* force, bool sixBit) {
  auto write = [&](std::uint32_t i) {
    return force[i] || std::memcmp(before + 3 * i, after + 3 * i, 3) != 0;
  };
  Bytes out;
  putWord(out, 0);
  std::uint32_t packets = 0;
  std::uint32_t index = 0;
  for (std::uint32_t i = 0; i < 256;) {
    if (!write(i)) {
      ++i;
      continue;
    }
    std::uint32_t end = i;
    while (end < 256 && write(end)) ++end;
    // The skip counts from the end of the previous packet: with entries 5 to 7 and 10 to write,
    // the packets begin with (5, 3) and (2, 1).
    out.push_back(static_cast<std::uint8_t>(i - index));
    out.push_back(static_cast<std::uint8_t>(end - i));  // 256 is stored as 0
    for (std::uint32_t k = 3 * i; k < 3 * end; ++k)
      out.push_back(static_cast<std::uint8_t>(sixBit ? after[k] >> 2 : after[k]));
    ++packets;
    index = end;
    i = end;
  }
  if (packets == 0) return std::nullopt;
  // Two runs have at least one unwritten entry between them, so there are at most 128 packets and
  // the high byte stays 0.
  out[0] = static_cast<std::uint8_t>(packets);
  return out;
}

}  // namespace flic::encode
