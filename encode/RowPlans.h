// The fewest-bytes packets of one row, for each packet format of the file.
//
// Each plan is a shortest path over the row's columns (dynamic programming):
// a literal stretch costs its header plus one byte (or pair) per pixel, so the
// best literal ending at a column comes from a sliding-window minimum; a
// replicated run costs a fixed header and is taken as long as the row repeats
// (up to the field's limit), which loses nothing because any packet that
// would start inside the run can start at its end instead. The packet-count
// limits of the formats are met by charging every packet `penalty` bytes
// more and planning again with a larger penalty when a row needs too many.
#pragma once

#include <cstdint>
#include <vector>

namespace flic::encode {

struct Packet {
  std::uint32_t start = 0;   // first column written
  std::uint32_t length = 0;  // columns written (pixels, also in pair packets)
  bool replicate = false;    // one value (or pair) repeated; else literal
};

// Scratch space reused from row to row, so that planning allocates nothing
// once the widest row has been seen.
class RowPlanner {
 public:
  // BYTE_RUN: every column of `row` covered by runs (up to 127) and
  // literals (up to 128). Answers the packets in column order.
  const std::vector<Packet>& byteRun(const std::uint8_t* row, std::uint32_t width,
                                     std::uint32_t penalty);

  // DELTA_FLI (unit 1) or DELTA_FLC (unit 2, pairs): packets that turn `from`
  // into `to`. Every changed column is covered; columns between packets are
  // skipped (a skip above 255 costs an extra empty packet per 255). Runs
  // repeat up to 128 units, literals hold up to 127. Empty when nothing
  // changed. A unit-2 row of width 1 cannot be planned: see pairsPossible.
  const std::vector<Packet>& delta(const std::uint8_t* from, const std::uint8_t* to,
                                   std::uint32_t width, std::uint32_t unit, std::uint32_t penalty);

 private:
  std::vector<std::int64_t> cost;
  std::vector<std::int64_t> readyCost;
  std::vector<std::uint32_t> readyLength;
  std::vector<std::uint32_t> readyOrigin;
  std::vector<std::uint32_t> from;
  std::vector<std::uint8_t> replicated;
  std::vector<std::uint32_t> repeats;
  std::vector<std::uint32_t> window;
  std::vector<std::uint32_t> oddWindow;  // pair packets: starts at odd columns
  std::vector<Packet> packets;
};

// Empty packets a skip of `gap` columns needs before the packet that ends
// it: the skip byte holds at most 255.
inline std::uint32_t fillerPackets(std::uint32_t gap) { return gap == 0 ? 0 : (gap - 1) / 255; }

// Packets a delta row's plan writes, the empty ones for long skips included.
std::uint32_t deltaPacketCount(const std::vector<Packet>& packets);

}  // namespace flic::encode
