/*
 * Redraws one stderr line in place as the steps are reported, holding back early and too frequent
 * updates. The drawn flag ties drawing to wiping: finish acts only after a bar was drawn, and the
 * destructor calls it, so an exception that unwinds the stack wipes the bar too.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "writers/PathParts.h"

namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(1000);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

// The bar names the file by its last part, to stay within one line.
Progress::Progress(std::string label, std::uint32_t total, bool allowed, std::string unit)
    : title("flic: " + lastPathPart(label)),
      totalSteps(total),
      stepUnit(std::move(unit)),
      enabled(allowed && isatty(STDERR_FILENO) != 0),
      started(Clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::update(std::uint32_t done) {
  if (!enabled || totalSteps == 0) return;
  const Clock::time_point now = Clock::now();
  if (now - started < kQuietStart) return;
  // The last step ignores the redraw interval, so a bar on screen can reach its full width.
  if (drawn && now - lastDrawn < kRedrawEvery && done < totalSteps) return;
  lastDrawn = now;
  // 50 of 200 steps fill 50 * 30 / 200 = 7 cells; 64 bits keep the product from overflowing.
  const std::uint64_t filled = static_cast<std::uint64_t>(done) * kBarWidth / totalSteps;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = static_cast<std::uint64_t>(i) < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %u/%u %s", title.c_str(), bar, done, totalSteps,
               stepUnit.c_str());
  std::fflush(stderr);
  drawn = true;
  terminalLineOpen = 1;
}

void Progress::finish() {
  if (!drawn) return;
  terminalLineOpen = 0;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn = false;
}
