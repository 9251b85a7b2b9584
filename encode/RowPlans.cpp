/*
 * Plans a row's packets by filling cost tables from left to right, where an entry holds the
 * cheapest way to have written everything up to that column, then walking back through the
 * recorded starts to list the packets. Both planners share the same scratch tables and the same
 * result vector, so a returned reference shows the new plan after the next call. Literal starts go
 * through a sliding window, which relies on a column's cost being final before that column is
 * pushed.
 */
#include "encode/RowPlans.h"

#include <algorithm>
#include <limits>

namespace flic::encode {

namespace {

// A quarter of the maximum leaves headroom: adding packet costs to an unreached entry does not
// overflow, and the sum still loses the comparison.
constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max() / 4;

// Sliding-window minimum of key(s) = cost(s) - s over the starts s still in
// reach: starts are pushed in increasing order, the oldest drop out.
class StartWindow {
 public:
  // Empties the borrowed storage but only refers to the costs, so entries filled in later are seen
  // by push and key.
  StartWindow(std::vector<std::uint32_t>& storage, const std::vector<std::int64_t>& costs)
      : starts(storage), cost(costs) {
    starts.clear();
  }

  void push(std::uint32_t s) {
    // An older start whose key is no lower than that of s is dropped below: s stays in reach
    // longer and does at least as well.
    if (cost[s] >= kUnreached) return;
    while (starts.size() > head && key(starts.back()) >= key(s)) starts.pop_back();
    starts.push_back(s);
  }
  // The best start at or after `earliest`, if any.
  bool best(std::uint32_t earliest, std::uint32_t& s) {
    while (head < starts.size() && starts[head] < earliest) ++head;
    if (head == starts.size()) return false;
    s = starts[head];
    return true;
  }
  std::int64_t key(std::uint32_t s) const { return cost[s] - static_cast<std::int64_t>(s); }

 private:
  std::vector<std::uint32_t>& starts;
  const std::vector<std::int64_t>& cost;
  // Starts before head are out of reach but remain stored, so `earliest` must not decrease from
  // one call to the next.
  std::size_t head = 0;
};

template <typename T>
void fit(std::vector<T>& v, std::size_t n, T value) {
  v.assign(n, value);
}

}  // namespace

// For the row 5 5 5 7 with penalty 0, the run from column 0 gives cost[3] = 2 and a further run of
// one gives cost[4] = 4. A single literal would cost 5. The literal for the last pixel also
// reaches 4, but the strict comparison keeps the run found first.
const std::vector<Packet>& RowPlanner::byteRun(const std::uint8_t* row, std::uint32_t width,
                                               std::uint32_t penalty) {
  const std::size_t n = std::size_t{width} + 1;
  fit(cost, n, kUnreached);
  fit(from, n, 0u);
  fit(replicated, n, std::uint8_t{0});
  fit(repeats, n, 0u);
  for (std::uint32_t x = width; x-- > 0;)
    repeats[x] = x + 1 < width && row[x] == row[x + 1] ? repeats[x + 1] + 1 : 1;

  cost[0] = 0;
  StartWindow literals(window, cost);
  for (std::uint32_t s = 0; s < width; ++s) {
    literals.push(s);
    const std::uint32_t end = s + std::min<std::uint32_t>(127, repeats[s]);
    if (cost[s] + 2 + penalty < cost[end]) {
      cost[end] = cost[s] + 2 + penalty;
      from[end] = s;
      replicated[end] = 1;
    }
    const std::uint32_t e = s + 1;
    std::uint32_t start = 0;
    if (literals.best(e > 128 ? e - 128 : 0, start)) {
      // key(start) + e is cost[start] plus the literal's length e - start; the 1 is its count
      // byte.
      const std::int64_t c = literals.key(start) + 1 + penalty + e;
      if (c < cost[e]) {
        cost[e] = c;
        from[e] = start;
        replicated[e] = 0;
      }
    }
  }

  packets.clear();
  // from[e] is below e, so the walk reaches 0, and a row of width 0 gives no packets.
  for (std::uint32_t e = width; e > 0; e = from[e])
    packets.push_back({from[e], e - from[e], replicated[e] != 0});
  std::reverse(packets.begin(), packets.end());
  return packets;
}

// Keeps two states per column: cost is for a packet ending there, readyCost for being able to
// start one there, perhaps after a skip. Packets start from readyCost and end in cost, which feeds
// readyCost again at the same column.
const std::vector<Packet>& RowPlanner::delta(const std::uint8_t* before, const std::uint8_t* after,
                                             std::uint32_t width, std::uint32_t unit,
                                             std::uint32_t penalty) {
  packets.clear();
  std::uint32_t lastChanged = width;
  for (std::uint32_t x = width; x-- > 0;)
    if (before[x] != after[x]) {
      lastChanged = x;
      break;
    }
  if (lastChanged == width) return packets;

  const std::size_t n = std::size_t{width} + 1;
  fit(cost, n, kUnreached);
  fit(readyCost, n, kUnreached);
  fit(readyLength, n, 0u);
  fit(readyOrigin, n, 0u);
  fit(from, n, 0u);
  fit(replicated, n, std::uint8_t{0});
  fit(repeats, n, 0u);
  // repeats[x]: how many units from x on repeat the unit at x.
  for (std::uint32_t x = width; x-- > 0;) {
    // A unit that would cross the row's end keeps 0 repeats, which later rules out a run from x.
    if (x + unit > width) continue;
    const bool same =
        x + 2 * unit <= width && std::equal(after + x, after + x + unit, after + x + unit);
    repeats[x] = same ? repeats[x + unit] + 1 : 1;
  }

  const std::uint32_t literalUnits = 127;
  const std::uint32_t runUnits = 128;
  const std::uint32_t reach = literalUnits * unit;
  StartWindow even(window, readyCost);
  // A pair literal has an even length, so its start and end share parity. Separate windows keep a
  // cheaper start of the wrong parity from hiding a usable one.
  StartWindow odd(oddWindow, readyCost);

  cost[0] = 0;
  for (std::uint32_t s = 0;; ++s) {
    // Ready to start a packet at s: straight after one that ended here, or
    // after skipping unchanged columns.
    readyCost[s] = cost[s];
    readyOrigin[s] = s;
    readyLength[s] = 0;
    if (s > 0 && before[s - 1] == after[s - 1] && readyCost[s - 1] < kUnreached) {
      std::uint32_t length = readyLength[s - 1] + 1;
      std::int64_t c = readyCost[s - 1];
      // A skip of 255 fits in one byte. Column 256 adds an empty packet and leaves a skip of 1, in
      // step with fillerPackets. On equal cost the shorter skip wins below, as it has more room
      // before the next empty packet.
      if (length > 255) {
        length -= 255;
        c += 2 + penalty;
      }
      if (c < readyCost[s] || (c == readyCost[s] && length < readyLength[s])) {
        readyCost[s] = c;
        readyLength[s] = length;
        readyOrigin[s] = readyOrigin[s - 1];
      }
    }
    // readyCost is settled for the last column, but no packet can start there.
    if (s == width) break;

    (unit == 2 && s % 2 == 1 ? odd : even).push(s);
    if (repeats[s] != 0) {
      const std::uint32_t end = s + unit * std::min(runUnits, repeats[s]);
      const std::int64_t c = readyCost[s] + 2 + unit + penalty;
      if (c < cost[end]) {
        cost[end] = c;
        from[end] = s;
        replicated[end] = 1;
      }
    }
    const std::uint32_t e = s + 1;
    if (e < unit) continue;
    StartWindow& literals = unit == 2 && e % 2 == 1 ? odd : even;
    std::uint32_t start = 0;
    if (literals.best(e > reach ? e - reach : 0, start) && start + unit <= e) {
      const std::int64_t c = literals.key(start) + 2 + penalty + e;
      if (c < cost[e]) {
        cost[e] = c;
        from[e] = start;
        replicated[e] = 0;
      }
    }
  }

  // Columns after the last change are equal in both rows, so the plan may end at any of them. With
  // pairs, width 2 and only column 0 changed, cost[1] is unreached and cost[2] is 4, so the end
  // moves to 2.
  std::uint32_t end = lastChanged + 1;
  for (std::uint32_t e = end; e <= width; ++e)
    if (cost[e] < cost[end]) end = e;
  // Walk back: a packet ends at e and starts at from[e]; what stands before
  // its start was reached through readyOrigin.
  for (std::uint32_t e = end; e > 0;) {
    const std::uint32_t s = from[e];
    packets.push_back({s, e - s, replicated[e] != 0});
    // The columns from readyOrigin[s] up to s are the skipped gap, and the previous packet ended
    // at that origin; an origin of 0 ends the walk.
    e = readyOrigin[s];
  }
  std::reverse(packets.begin(), packets.end());
  return packets;
}

// The packets must be in column order without overlap, since the gap is an unsigned difference. A
// first packet at column 300 counts as 2: itself and (300 - 1) / 255 = 1 empty one.
std::uint32_t deltaPacketCount(const std::vector<Packet>& packets) {
  std::uint32_t count = 0;
  std::uint32_t column = 0;
  for (const Packet& p : packets) {
    count += 1 + fillerPackets(p.start - column);
    column = p.start + p.length;
  }
  return count;
}

}  // namespace flic::encode
