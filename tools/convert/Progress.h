// A progress bar on stderr for long conversions: it appears only when
// stderr is a terminal and the work has run for about a second, and is
// wiped when the work ends. Pipes and files never see it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

#include "writers/TerminalLine.h"

class Progress {
 public:
  // label: the file being converted; allowed: false under --quiet; unit:
  // what the steps count.
  Progress(std::string label, std::uint32_t total, bool allowed, std::string unit = "frames");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::uint32_t done);
  // Wipes the bar, if one was drawn.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::string title;
  std::uint32_t totalSteps;
  std::string stepUnit;
  bool enabled;
  bool drawn = false;
  Clock::time_point started;
  Clock::time_point lastDrawn;
};
