// The row planner against an exhaustive search: for random rows (few
// values, so that runs occur; sparse changes, so that long skips occur) the
// planned packets cost exactly the fewest bytes any packeting could, and
// cover the row as the format demands.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "encode/RowPlans.h"

namespace {

using flic::encode::Packet;
using flic::encode::RowPlanner;
using Row = std::vector<std::uint8_t>;
// A quarter of the maximum, so that adding packet costs to an unreachable state cannot overflow
// and it still loses every std::min.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;

// A replicate packet is a count and one value, 2 bytes whatever its length; a literal is a count
// and its bytes.
std::int64_t byteRunCost(const std::vector<Packet>& packets) {
  std::int64_t cost = 0;
  for (const Packet& p : packets) cost += p.replicate ? 2 : 1 + p.length;
  return cost;
}

// Lengths are in columns, also for pairs. With unit 2 a replicate packet costs 4 bytes at any
// length and a literal of 6 columns costs 8, plus 2 for each filler the gap before it needs.
// Unchanged columns after the last packet cost nothing.
std::int64_t deltaCost(const std::vector<Packet>& packets, std::uint32_t unit) {
  std::int64_t cost = 0;
  std::uint32_t column = 0;
  for (const Packet& p : packets) {
    cost += 2 * flic::encode::fillerPackets(p.start - column);
    cost += p.replicate ? 2 + unit : 2 + p.length;
    column = p.start + p.length;
  }
  return cost;
}

// Every packet of every length the fields allow, from every column.
std::int64_t fewestByteRunBytes(const Row& row) {
  const std::size_t w = row.size();
  std::vector<std::int64_t> best(w + 1, kNever);
  best[w] = 0;
  // best[x] is the least cost of columns x to the end. Going right to left means best[x + n] is
  // final when it is read. Three equal bytes cost 4 as a literal and 2 as a run, so 2 wins.
  for (std::size_t x = w; x-- > 0;) {
    for (std::size_t n = 1; n <= 128 && x + n <= w; ++n)
      best[x] = std::min(best[x], 1 + static_cast<std::int64_t>(n) + best[x + n]);
    // The first byte that differs from row[x] ends the loop, since no longer run from x can hold
    // either.
    for (std::size_t n = 1; n <= 127 && x + n <= w && row[x + n - 1] == row[x]; ++n)
      best[x] = std::min(best[x], 2 + best[x + n]);
  }
  return best[0];
}

// The same for deltas: at each column skip (if unchanged) or start any
// packet; a skip of g columns before a packet costs 2 per 255 beyond the
// first 255.
std::int64_t fewestDeltaBytes(const Row& before, const Row& after, std::uint32_t unit) {
  const std::size_t w = after.size();
  std::size_t last = w;
  // Finds the last changed column; w itself stands for no change. Nothing after this column has to
  // be covered, so equal rows cost 0.
  for (std::size_t x = 0; x < w; ++x)
    if (before[x] != after[x]) last = x;
  if (last == w) return 0;
  // startCost[x]: the cheapest packet from x on, and everything after it.
  std::vector<std::int64_t> startCost(w + 1, kNever);
  // atGap[x][gap] is the least cost from column x on when the gap columns just before x were
  // skipped. The gap must be part of the state because the filler cost depends on the whole skip,
  // not on one column.
  std::vector<std::vector<std::int64_t>> atGap(w + 2, std::vector<std::int64_t>(w + 2, kNever));
  auto from = [&](std::size_t x, std::size_t gap) -> std::int64_t {
    if (x > last) return 0;
    std::int64_t best =
        startCost[x] + 2 * flic::encode::fillerPackets(static_cast<std::uint32_t>(gap));
    // Only an unchanged column may be skipped; a changed one forces a packet to start here or
    // earlier.
    if (before[x] == after[x]) best = std::min(best, atGap[x + 1][gap + 1]);
    return best;
  };
  for (std::size_t x = w + 1; x-- > 0;) {
    if (x < w) {
      std::int64_t best = kNever;
      // A literal may run over unchanged columns, which can be cheaper than ending it and paying 2
      // bytes for a new packet. After any packet the gap is 0 again.
      for (std::size_t n = 1; n <= 127 && x + n * unit <= w; ++n)
        best = std::min(best, 2 + static_cast<std::int64_t>(n * unit) + atGap[x + n * unit][0]);
      for (std::size_t n = 1; n <= 128 && x + n * unit <= w; ++n) {
        // Compares the nth unit with the first. For n = 1 it compares the unit with itself, so a
        // run of one is always tried.
        if (!std::equal(after.begin() + static_cast<std::ptrdiff_t>(x),
                        after.begin() + static_cast<std::ptrdiff_t>(x + unit),
                        after.begin() + static_cast<std::ptrdiff_t>(x + (n - 1) * unit)))
          break;
        best = std::min(best, 2 + static_cast<std::int64_t>(unit) + atGap[x + n * unit][0]);
      }
      startCost[x] = best;
    }
    // Comes after startCost[x] is set, because from() reads it. At most x columns lie before x,
    // which bounds the gap, and the entry for x + 1 and gap + 1 was filled in the previous round.
    for (std::size_t gap = 0; gap <= x; ++gap)
      atGap[x][gap] = x > last ? 0 : (x == w ? kNever : from(x, gap));
  }
  return atGap[0][0];
}

// Stretches of 1 to 12 columns share a value, but about a third of the columns are redrawn, so
// runs occur and are often broken. values must be at least 1, or values - 1 wraps round.
Row randomRow(std::mt19937& random, std::size_t width, std::uint32_t values) {
  Row row(width);
  std::uniform_int_distribution<std::uint32_t> pick(0, values - 1);
  std::uniform_int_distribution<std::uint32_t> stretch(1, 12);
  for (std::size_t x = 0; x < width;) {
    const std::uint8_t v = static_cast<std::uint8_t>(pick(random));
    for (std::uint32_t n = stretch(random); n > 0 && x < width; --n, ++x)
      row[x] = random() % 3 == 0 ? static_cast<std::uint8_t>(pick(random)) : v;
  }
  return row;
}

TEST(RowPlanner, ByteRunRowsCostTheFewestBytesAndCoverTheRow) {
  std::mt19937 random(7);
  RowPlanner planner;
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t width = 1 + random() % 400;
    const Row row = randomRow(random, width, 1 + random() % 4);
    const std::vector<Packet>& plan =
        planner.byteRun(row.data(), static_cast<std::uint32_t>(width), 0);
    std::uint32_t column = 0;
    for (const Packet& p : plan) {
      // Byte run packets have no skips, so each must start exactly where the one before ended.
      ASSERT_EQ(p.start, column);
      ASSERT_LE(p.length, p.replicate ? 127u : 128u);
      if (p.replicate) {
        for (std::uint32_t x = p.start; x < p.start + p.length; ++x)
          ASSERT_EQ(row[x], row[p.start]);
      }
      column += p.length;
    }
    EXPECT_EQ(column, width);
    EXPECT_EQ(byteRunCost(plan), fewestByteRunBytes(row))
        << "trial " << trial << " width " << width;
  }
}

TEST(RowPlanner, DeltaRowsCostTheFewestBytesForSinglesAndPairs) {
  std::mt19937 random(11);
  RowPlanner planner;
  for (const std::uint32_t unit : {1u, 2u}) {
    for (int trial = 0; trial < 300; ++trial) {
      // Some rows long and sparse, so that skips pass 255.
      const bool sparse = trial % 4 == 0;
      // Pairs need at least 2 columns, or no packet would fit. Odd widths still occur with pairs,
      // since a packet may start at any column.
      const std::size_t width = (unit == 2 ? 2 : 1) + random() % (sparse ? 700 : 200);
      const Row before = randomRow(random, width, 3);
      Row after = before;
      // Counts changed stretches, not columns. A dense row can draw 0, which also tests two equal
      // rows.
      const std::uint32_t changes =
          sparse ? 1 + random() % 4 : static_cast<std::uint32_t>(random() % width);
      for (std::uint32_t i = 0; i < changes; ++i) {
        const std::size_t x = random() % width;
        const std::size_t n = std::min<std::size_t>(width - x, 1 + random() % 20);
        // The new values 3 to 5 never occur in before (0 to 2), so writing v is always a change. A
        // quarter of the columns get their old value back, which leaves short unchanged gaps
        // inside a stretch.
        const std::uint8_t v = static_cast<std::uint8_t>(random() % 3 + 3);
        for (std::size_t k = x; k < x + n; ++k) after[k] = random() % 4 == 0 ? before[k] : v;
      }
      const std::vector<Packet>& plan =
          planner.delta(before.data(), after.data(), static_cast<std::uint32_t>(width), unit, 0);
      Row applied = before;
      std::uint32_t column = 0;
      for (const Packet& p : plan) {
        ASSERT_GE(p.start, column);
        ASSERT_EQ(p.length % unit, 0u);
        ASSERT_LE(p.length / unit, p.replicate ? 128u : 127u);
        ASSERT_LE(p.start + p.length, width);
        // Plays the plan over the old row. A replicate packet repeats only its first unit, so a
        // run over unequal units fails the comparison below, and so does a changed column that no
        // packet covers.
        for (std::uint32_t x = p.start; x < p.start + p.length; ++x)
          applied[x] = p.replicate ? after[p.start + (x - p.start) % unit] : after[x];
        column = p.start + p.length;
      }
      ASSERT_EQ(applied, after) << "unit " << unit << " trial " << trial;
      EXPECT_EQ(deltaCost(plan, unit), fewestDeltaBytes(before, after, unit))
          << "unit " << unit << " trial " << trial << " width " << width;
    }
  }
}

TEST(RowPlanner, APenaltyTradesBytesForFewerPackets) {
  // Alternating runs of 3: the cheapest packeting uses one run each; a high
  // penalty per packet makes literals of 128 win.
  Row row;
  // The 300 runs cost 2 bytes each, 600 in all, against 908 for 8 literals (seven of 128 and one
  // of 4). With 64 more per packet the runs come to 19,800 and the literals to 1,420, so few
  // packets win.
  for (int i = 0; i < 300; ++i) row.insert(row.end(), 3, static_cast<std::uint8_t>(i % 2));
  RowPlanner planner;
  const std::size_t cheapest = planner.byteRun(row.data(), 900, 0).size();
  const std::size_t fewer = planner.byteRun(row.data(), 900, 64).size();
  EXPECT_EQ(cheapest, 300u);
  EXPECT_LE(fewer, 8u);
}

}  // namespace
