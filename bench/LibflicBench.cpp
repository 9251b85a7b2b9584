// flic_libflic_bench: frames per second through libflic's C interface next
// to the module driven in-process the way every host drives it
// (ReaderSession over bytes in memory: advance, then the rows into the
// host's buffer), on the same files in one run, in alternating rounds
// (module, C, C, module, ...) so that a change of machine load falls on
// both. Each pass opens the file and takes N + 1 frames (every frame once
// and round the loop to frame 1) as palette indices, through the C
// interface both with change records and without.
//
//   flic_libflic_bench [--rounds R] [--corpus_dir DIR] [--corpus_count N] [--only TEXT]
//
// --only takes the inputs whose name holds TEXT (for a profiler's run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "flic/flic.h"
#include "hostlib/ByteStream.h"
#include "hostlib/ReaderSession.h"
#include "module/ModuleExports.h"

namespace {

using Clock = std::chrono::steady_clock;

// One pass through the module; answers the frames taken (0 on a refusal).
std::uint32_t modulePass(const ByteStream::SharedBytes& bytes, std::vector<std::uint8_t>& rows) {
  ReaderSession session(std::make_unique<ByteStream>(bytes));
  if (session.open(newVornFileAnalyzer()) != ReaderSession::Opened::ok) return 0;
  AnimationInfo info;
  if (session.readInfo(info) != nullptr || info.frames == 0) return 0;
  rows.resize(std::size_t{info.width} * info.height);
  std::uint32_t taken = 0;
  for (std::uint32_t i = 0; i <= info.frames; ++i) {
    if (i != 0 && session.step(info.frames) <= 0) break;
    if (session.colourMap() == nullptr) break;
    for (std::uint32_t y = 0; y < info.height; ++y)
      session.readRow(y, rows.data() + std::size_t{y} * info.width);
    ++taken;
  }
  return taken;
}

// One pass through the C interface; with records, each frame's change
// record is asked for (the decoder then compares every frame with the one
// before).
std::uint32_t libflicPass(const Bytes& bytes, std::vector<std::uint8_t>& rows, bool records) {
  flic_decoder* decoder = nullptr;
  if (flic_open_memory(bytes.data(), bytes.size(), nullptr, &decoder) != FLIC_OK) return 0;
  const flic_info* info = flic_get_info(decoder);
  rows.resize(std::size_t{info->width} * info->height);
  std::uint8_t palette[768];
  flic_frame frame;
  std::uint32_t taken = 0;
  for (std::uint32_t i = 0; i <= info->frame_count; ++i) {
    if (flic_next_frame(decoder, FLIC_INDICES, rows.data(), info->width, rows.size(), palette,
                        records ? &frame : nullptr) != FLIC_OK)
      break;
    ++taken;
  }
  flic_close(decoder);
  return taken;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::string corpusDir = FLIC_CORPUS_DIR;
  std::size_t corpusCount = 6;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--corpus_dir") corpusDir = argv[i + 1];
    if (option == "--corpus_count") corpusCount = static_cast<std::size_t>(std::atoi(argv[i + 1]));
    if (option == "--only") only = argv[i + 1];
  }
  std::vector<InputRecipe> recipes;
  for (const InputRecipe& recipe : generatedInputs())
    if (recipe.width <= 640) recipes.push_back(recipe);  // the 1280x1024 copy file is 262 MB
  std::string note;
  for (const InputRecipe& recipe : corpusInputs(corpusDir, corpusCount, note))
    recipes.push_back(recipe);
  if (!note.empty()) std::printf("# %s\n", note.c_str());

  std::printf("%-24s %6s %10s %10s %6s %10s %6s\n", "input", "frames", "module", "C+records",
              "ratio", "C", "ratio");
  std::vector<std::uint8_t> rows;
  std::vector<double> ratios, plainRatios;
  for (const InputRecipe& recipe : recipes) {
    if (recipe.name.find(only) == std::string::npos) continue;
    const std::shared_ptr<const Input> input = loadInput(recipe);
    if (!input->error.empty()) continue;
    const Bytes& bytes = input->bytes;
    // The module's stream shares the bytes, as the C interface reads them in place.
    const auto shared = std::make_shared<const Bytes>(bytes);
    std::vector<double> moduleFps, recordsFps, plainFps;
    std::uint32_t frames = 0;
    bool agree = true;
    for (int round = 0; round < rounds; ++round) {
      // The three in turn, starting one later each round.
      for (int turn = 0; turn < 3; ++turn) {
        const int which = (round + turn) % 3;
        const auto start = Clock::now();
        const std::uint32_t taken =
            which == 0 ? modulePass(shared, rows) : libflicPass(bytes, rows, which == 1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (frames == 0) frames = taken;
        agree = agree && taken == frames;
        (which == 0 ? moduleFps : which == 1 ? recordsFps : plainFps).push_back(taken / seconds);
      }
    }
    const double ratio = median(recordsFps) / median(moduleFps);
    const double plainRatio = median(plainFps) / median(moduleFps);
    ratios.push_back(ratio);
    plainRatios.push_back(plainRatio);
    std::printf("%-24s %6u %10.0f %10.0f %6.3f %10.0f %6.3f%s\n", recipe.name.c_str(), frames,
                median(moduleFps), median(recordsFps), ratio, median(plainFps), plainRatio,
                agree ? "" : "  (frame counts differ)");
  }
  if (!ratios.empty())
    std::printf("median over %zu inputs: C+records/module %.3f, C/module %.3f\n", ratios.size(),
                median(ratios), median(plainRatios));
  return 0;
}
