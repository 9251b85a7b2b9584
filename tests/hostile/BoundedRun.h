// Runs a program as a child and measures what it took: its exit status,
// its peak resident memory (from wait4's rusage) and its wall time. Its
// output and error go to files of a folder of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoundedRun {
  int status = -1;  // exit status, or 128 + signal
  std::uint64_t peakKiB = 0;
  double seconds = 0;
  std::string out;
  std::string err;
};

// command[0] is a path; environment entries (NAME=VALUE) are added to the
// test's own. The child is killed after killAfterSeconds (status 128 + 9).
BoundedRun runBounded(const std::vector<std::string>& command,
                      const std::vector<std::string>& environment = {}, int killAfterSeconds = 300);
