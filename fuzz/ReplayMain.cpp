// Runs inputs through a harness without libFuzzer: every file named on the
// command line, and every file under a folder named there, once each, in
// name order. Prints the time each took. Exit status: 0 when every input ran
// through; a failed check or a sanitizer report stops the run earlier.
//
//   flic_replay_module [--quiet] [--skip-missing] PATH...
//
// --skip-missing: a folder that does not exist counts as no inputs, and when
// no path exists at all the exit status is 77 (the skip code CTest is told
// about), so that tests over optional data are skipped, not passed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  bool skipMissing = false;
  std::vector<fs::path> inputs;
  bool anyPath = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quiet") {
      quiet = true;
      continue;
    }
    if (arg == "--skip-missing") {
      skipMissing = true;
      continue;
    }
    const fs::path path(arg);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      anyPath = true;
      std::vector<fs::path> found;
      for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file()) found.push_back(entry.path());
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(path, error)) {
      anyPath = true;
      inputs.push_back(path);
    } else if (!skipMissing) {
      std::fprintf(stderr, "no such input: %s\n", arg.c_str());
      return 2;
    }
  }
  if (!anyPath) {
    std::fprintf(stderr, "no inputs found\n");
    return skipMissing ? 77 : 2;
  }

  double slowest = 0;
  std::string slowestName;
  for (const fs::path& path : inputs) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!quiet) std::printf("%9.2f ms  %s\n", took.count(), path.string().c_str());
    if (took.count() > slowest) {
      slowest = took.count();
      slowestName = path.string();
    }
  }
  std::printf("%zu inputs ran clean; slowest %.2f ms (%s)\n", inputs.size(), slowest,
              slowestName.c_str());
  return 0;
}
