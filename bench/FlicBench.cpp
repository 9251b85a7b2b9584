// Decoding speed of the module next to FFmpeg's FLIC decoder and next to
// plain memcpy/memset of the same image bytes, one benchmark per kind of
// input. See README.md for how to run it and what the counters mean.
//
// Own flags, taken out before Google Benchmark sees the rest:
//   --verify             decode every input with the module and the peer,
//                        compare frame by frame, and exit
//   --write_inputs=DIR   write the generated files into DIR and exit
//   --corpus_dir=DIR     real files (default: the build's FLIC_CORPUS_DIR)
//   --corpus_count=N     how many of the largest real files (default 6)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "BenchInputs.h"
#include "decode/ChunkTypes.h"
#include "host/VornAttributeTags.h"
#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornStream.h"
#include "module/ModuleExports.h"

#if FLIC_BENCH_HAVE_PEER
#include "PeerDecoder.h"
#endif

#ifndef FLIC_CORPUS_DIR
#define FLIC_CORPUS_DIR ""
#endif

namespace {

constexpr std::uint32_t kPaletteBytes = 768;
constexpr std::uint32_t kWindowBytes = 4096;

// The host's stream over bytes in memory: what a host that has mapped or
// read the file would give the module.
class BenchStream final : public VornStream {
 public:
  // Keeps only the pointer, so the bytes must outlive the stream; both users build it over an
  // Input they hold throughout.
  BenchStream(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

  std::int32_t VORN_CALL open(std::int32_t) override {
    position = 0;
    return 1;
  }
  std::int32_t VORN_CALL beginAccess() override { return 1; }
  // Gives what is left when less than `count` remains: with 130 bytes and the position at 128, a
  // request for 16 copies and returns 2. The short count is the only sign of the end.
  std::uint32_t VORN_CALL read(void* buffer, std::uint32_t count) override {
    const std::size_t left = position < size ? size - position : 0;
    const std::size_t n = left < count ? left : count;
    std::memcpy(buffer, data + position, n);
    position += n;
    return static_cast<std::uint32_t>(n);
  }
  // The target is an offset from the start, whatever the second argument says. Limits are applied
  // by read, not here.
  void VORN_CALL seek(std::uint32_t to, std::uint32_t) override { position = to; }
  void VORN_CALL endAccess() override {}
  void VORN_CALL close() override {}

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

// One analyzer serves the benchmarks and the checks and lives until the process ends.
// moduleBenchmark has to fetch it before it attaches a tally, or the first run would count the
// analyzer's own blocks as left behind.
VornFileAnalyzer* analyzer() {
  static VornFileAnalyzer* const made = newVornFileAnalyzer();
  return made;
}

// Zero frames give 0 instead of a division by zero. Some callers divide by iterations or packets'
// frames instead; the rule is the same.
double perFrame(double total, std::uint64_t frames) {
  return frames == 0 ? 0.0 : total / static_cast<double>(frames);
}

// Open, then advance(1) frameCount times: every frame once and round the
// loop to frame 1 again, frameCount + 1 decodes in all. steady_ns is the
// time per frame of frames 2..N alone.
void moduleBenchmark(benchmark::State& state, const InputRecipe& recipe) {
  // Loading happens before the timed loop, so neither encoding nor disk reads enter the result.
  // The local pointer also keeps the bytes alive under the stream.
  const auto input = loadInput(recipe);
  if (!input->error.empty()) {
    state.SkipWithError(input->error.c_str());
    return;
  }
  const FlicLayout& layout = input->layout;
  const std::uint32_t advances = layout.frameCount;
  // With a single frame the divisor of steady_ns, advances - 1, would be 0.
  if (advances < 2) {
    state.SkipWithError("fewer than two frames: nothing to step through");
    return;
  }
  const std::uint32_t stampsInLoop = layout.countInLoop(PSTAMP);
  const std::uint64_t imageBytes = std::uint64_t{layout.width} * layout.height;

  std::uint64_t iterations = 0;
  std::uint64_t advanceAllocations = 0;
  unsigned long long heldBytes = 0;
  long long growBytes = 0;
  long long leakBytes = 0;
  double steadySeconds = 0;
  std::string failure;
  VornFileAnalyzer* const maker = analyzer();  // made once, outside the tally
  for (auto _ : state) {
    BenchStream stream(input->bytes.data(), input->bytes.size());
    // A fresh tally in each iteration, attached just before the reader is made and detached right
    // after it is destroyed, so a balance of 0 at the end means that everything was given back.
    AllocationTally tally{};
    allocationTrack(&tally);
    VornImageReader* reader = maker->newReader(&stream);
    const std::int32_t opened = reader != nullptr ? reader->open(0) : 0;
    // This copy splits the tally in two: what newReader and open took, and what the advances add
    // on top of it.
    const AllocationTally afterOpen = tally;
    // Pulls the peak down to the present level, so that a high mark reached during open does not
    // pass for growth while stepping.
    tally.peakLiveBytes = tally.liveBytes;
    std::int32_t held = opened != 0 ? 1 : 0;
    // Frames 2..N are timed apart from the last advance, which comes round
    // to frame 1 and so repeats the decode that open made.
    const auto start = std::chrono::steady_clock::now();
    // Takes advances - 1 steps and stops at the first that returns 0; `held` then keeps the
    // failure for the test below.
    for (std::uint32_t i = 1; i < advances && held != 0; ++i) held = reader->advance(1);
    const auto end = std::chrono::steady_clock::now();
    // The last step must return 1, the number of the frame it comes round to. It is left out when
    // an earlier step failed.
    if (held != 0) held = reader->advance(1);
    const AllocationTally afterLoop = tally;
    if (reader != nullptr) reader->destroy(1);
    // Detached before anything else runs, so that building the failure text or the benchmark's own
    // work is not charged to the module.
    allocationTrack(nullptr);

    if (opened == 0 || held != 1) {
      failure = opened == 0 ? "open failed" : "advance did not come round to frame 1";
      break;
    }
    ++iterations;
    steadySeconds += std::chrono::duration<double>(end - start).count();
    // A difference of two running counts, so the allocations made by open drop out.
    advanceAllocations += afterLoop.allocations - afterOpen.allocations;
    // Counts what was requested up to the end of open, as the sizes passed in. The other byte
    // figures use the usable size of the blocks, which can be larger.
    heldBytes = afterOpen.requestedBytes;
    // The worst iteration counts, not the last one. Because the peak was reset to the live level
    // after open, the difference cannot be negative.
    if (afterLoop.peakLiveBytes - afterOpen.liveBytes > growBytes)
      growBytes = afterLoop.peakLiveBytes - afterOpen.liveBytes;
    leakBytes = tally.liveBytes;
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  // A file of 300 frames gives 301 decodes per iteration: one by open, 299 steps to the end and
  // one back to frame 1.
  const std::uint64_t frames = iterations * (advances + 1);
  state.SetBytesProcessed(static_cast<std::int64_t>(frames * imageBytes));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames"] = advances + 1;
  // Divided by advances - 1, the number of steps between the two clock readings: 299 for a file of
  // 300 frames.
  state.counters["steady_ns"] = perFrame(steadySeconds * 1e9, iterations * (advances - 1));
  state.counters["allocs_per_frame"] =
      perFrame(static_cast<double>(advanceAllocations), iterations * advances);
  state.counters["held_bytes"] = static_cast<double>(heldBytes);
  state.counters["image_bytes"] = static_cast<double>(imageBytes);
  state.counters["grow_bytes"] = static_cast<double>(growBytes);

  // After open, decoding allocates nothing but new stamps, and the reader
  // holds nothing that grows with the frames it has decoded.
  if (stampsInLoop == 0 && advanceAllocations != 0) {
    // The tests run in order and the first that fits is reported. With no stamp in the loop, a
    // single allocation in any iteration is enough to fail.
    state.SkipWithError("the module allocated while decoding frames without a postage stamp");
  } else if (advanceAllocations > std::uint64_t{stampsInLoop} * iterations) {
    // Allows one allocation per stamp: 3 stamps in the loop over 10 iterations permit 30.
    state.SkipWithError("the module allocated more often than it decoded postage stamps");
  } else if (stampsInLoop == 0 && growBytes != 0) {
    // Growth is judged only without stamps, since a new stamp may take memory of its own.
    state.SkipWithError("the module's heap grew while it decoded frames");
  } else if (leakBytes != 0) {
    // Reads the balance of the last iteration, taken after destroy.
    state.SkipWithError("deleting the reader left heap blocks behind");
  }
}

#if FLIC_BENCH_HAVE_PEER

std::shared_ptr<PeerPackets> peerPackets(const Input& input, std::string& error) {
  // Google Benchmark may call a benchmark function several times while it settles on an iteration
  // count; the packets are kept by input name so that the file is split only once. A failure is
  // kept with its text too, so later calls report the same error.
  static std::string lastName;
  static std::shared_ptr<PeerPackets> last;
  static std::string lastError;
  if (lastName != input.recipe.name) {
    last.reset();
    lastError.clear();
    last = PeerPackets::demux(input.bytes.data(), input.bytes.size(), lastError);
    lastName = input.recipe.name;
  }
  error = lastError;
  return last;
}

void peerBenchmark(benchmark::State& state, const InputRecipe& recipe) {
  const auto input = loadInput(recipe);
  if (!input->error.empty()) {
    state.SkipWithError(input->error.c_str());
    return;
  }
  peerQuiet(true);
  std::string error;
  const auto packets = peerPackets(*input, error);
  if (!packets) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The decoder is made once and reused by every iteration, whereas moduleBenchmark makes and
  // opens a new reader each time. Set-up is therefore part of the module's total time but not of
  // the peer's; steady_ns leaves it out for both.
  PeerDecoder decoder(*packets);
  if (!decoder.ok()) {
    state.SkipWithError(decoder.error().c_str());
    return;
  }
  std::uint64_t frames = 0;
  std::uint64_t steadyFrames = 0;
  std::uint64_t iterations = 0;
  std::uint32_t refused = 0;
  double steadySeconds = 0;
  const std::size_t count = packets->packets().size();
  for (auto _ : state) {
    // The first packet is decoded apart, so that steady_ns covers the frames after it, as in
    // moduleBenchmark.
    frames += decoder.decode(0, 1, refused);
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t steady = decoder.decode(1, count, refused);
    const auto end = std::chrono::steady_clock::now();
    frames += steady;
    // Only frames the decoder delivered are counted, so refused packets do not make the time per
    // frame look shorter.
    steadyFrames += steady;
    steadySeconds += std::chrono::duration<double>(end - start).count();
    ++iterations;
  }
  // A run without frames would report a speed of 0, so it is marked as an error instead.
  if (frames == 0) {
    state.SkipWithError("the peer decoded no frame");
    return;
  }
  const std::uint64_t imageBytes = std::uint64_t{input->layout.width} * input->layout.height;
  state.SetBytesProcessed(static_cast<std::int64_t>(frames * imageBytes));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames"] = perFrame(static_cast<double>(frames), iterations);
  state.counters["steady_ns"] = perFrame(steadySeconds * 1e9, steadyFrames);
  state.counters["refused"] = perFrame(refused, iterations);
}

#endif

// The source of the memcpy limit: as many frames of image bytes as the
// module's FLI_COPY input holds, so that both stream through the same
// amount of memory.
const std::vector<std::uint8_t>& limitSource(std::size_t bytes) {
  // Kept between calls and refilled only when the size changes. The old buffer is given up before
  // the new one is made, so two large ones are never held at once.
  static std::vector<std::uint8_t> source;
  if (source.size() != bytes) {
    source.clear();
    source.shrink_to_fit();
    source.resize(bytes);
    // The shifted term moves the pattern on by one every 4096 bytes, which 131 alone would not do:
    // index 4096 gives 4096 * 131, a multiple of 256, plus 1.
    for (std::size_t i = 0; i < bytes; ++i)
      source[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  }
  return source;
}

void memcpyLimit(benchmark::State& state, std::uint32_t width, std::uint32_t height,
                 std::uint32_t frames) {
  const std::size_t imageBytes = std::size_t{width} * height;
  // At 320x200 and 300 frames this is 64000 * 300 = 19,200,000 bytes, read from front to back in
  // each iteration while the target stays one picture in size.
  const auto& source = limitSource(imageBytes * frames);
  std::vector<std::uint8_t> image(imageBytes);
  for (auto _ : state) {
    for (std::uint32_t f = 0; f < frames; ++f) {
      std::memcpy(image.data(), source.data() + f * imageBytes, imageBytes);
      // Makes the compiler treat the picture as read, so it cannot drop copies that the next one
      // overwrites.
      benchmark::ClobberMemory();
    }
  }
  const auto done = static_cast<std::uint64_t>(state.iterations()) * frames;
  state.SetBytesProcessed(static_cast<std::int64_t>(done * imageBytes));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void memsetLimit(benchmark::State& state, std::uint32_t width, std::uint32_t height,
                 std::uint32_t frames) {
  const std::size_t imageBytes = std::size_t{width} * height;
  std::vector<std::uint8_t> image(imageBytes, 1);
  for (auto _ : state) {
    for (std::uint32_t f = 0; f < frames; ++f) {
      std::memset(image.data(), 0, imageBytes);
      // Without this the repeated clearing of the same bytes could be merged into one.
      benchmark::ClobberMemory();
    }
  }
  const auto done = static_cast<std::uint64_t>(state.iterations()) * frames;
  state.SetBytesProcessed(static_cast<std::int64_t>(done * imageBytes));
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

// ---- checks outside the benchmarks ----------------------------------------

std::uint64_t fnv(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
  // FNV-1a step: xor first, then multiply. The running hash comes in as an argument, so rows and
  // palette can be chained as if they were one block.
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

// One hash per frame: indices row by row, then the palette. FLI colours are
// compared in their six stored bits, since the decoders widen them apart.
std::uint64_t frameHash(const std::uint8_t* pixels, std::size_t rowStep, std::uint32_t width,
                        std::uint32_t height, const std::uint8_t* rgb, bool sixBit) {
  // Only `width` bytes of each row are hashed. rowStep may be larger, as with the peer's line
  // size, and the padding must not affect the result.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint32_t y = 0; y < height; ++y) hash = fnv(hash, pixels + y * rowStep, width);
  // A full six-bit component of 63 may be widened to 252 or to 255; shifted right by two, both are
  // 63 again.
  std::uint8_t colours[kPaletteBytes];
  for (std::uint32_t i = 0; i < kPaletteBytes; ++i)
    colours[i] = sixBit ? static_cast<std::uint8_t>(rgb[i] >> 2) : rgb[i];
  return fnv(hash, colours, kPaletteBytes);
}

// Returns one hash per frame reached. On failure `error` is set and the hashes so far are
// returned, so the caller has to check both the text and the count.
std::vector<std::uint64_t> moduleHashes(const Input& input, std::string& error) {
  const FlicLayout& layout = input.layout;
  BenchStream stream(input.bytes.data(), input.bytes.size());
  VornImageReader* reader = analyzer()->newReader(&stream);
  std::vector<std::uint64_t> hashes;
  if (reader == nullptr || reader->open(0) == 0) {
    error = "open failed";
    return hashes;
  }
  std::vector<std::uint8_t> picture(std::size_t{layout.width} * layout.height);
  for (std::uint32_t f = 0; f < layout.frameCount; ++f) {
    // open has already decoded frame 1, so the first round takes no step.
    if (f != 0 && reader->advance(1) == 0) {
      error = "advance failed at frame " + std::to_string(f + 1);
      break;
    }
    // Rows are copied out without gaps, which is why the row step passed to frameHash equals the
    // width.
    for (std::uint32_t y = 0; y < layout.height; ++y)
      reader->readRow(static_cast<std::int32_t>(y), picture.data() + std::size_t{y} * layout.width);
    // The attribute arrives as an address in the cell and is read as 768 palette bytes. It is
    // fetched anew for each frame, since a frame can change the colours.
    VornCell cell = 0;
    reader->getAttribute(ColorMap, &cell);
    hashes.push_back(frameHash(picture.data(), layout.width, layout.width, layout.height,
                               reinterpret_cast<const std::uint8_t*>(cell), !layout.flc));
  }
  reader->destroy(1);
  return hashes;
}

#if FLIC_BENCH_HAVE_PEER
std::vector<std::uint64_t> peerHashes(const Input& input, std::string& error,
                                      std::uint32_t& refused) {
  std::vector<std::uint64_t> hashes;
  const auto packets = PeerPackets::demux(input.bytes.data(), input.bytes.size(), error);
  if (!packets) return hashes;
  PeerDecoder decoder(*packets);
  if (!decoder.ok()) {
    error = decoder.error();
    return hashes;
  }
  const FlicLayout& layout = input.layout;
  // The callback runs once per decoded frame and hashes at once, so no picture has to be kept.
  decoder.decodeAll(refused,
                    [&](const std::uint8_t* pixels, int linesize, const std::uint32_t* palette) {
                      std::uint8_t rgb[kPaletteBytes];
                      for (std::uint32_t i = 0; i < 256; ++i) {
                        // The peer's palette entries are words with red above green above blue:
                        // 0x00FF8000 becomes 255, 128, 0, the byte order the module's palette is
                        // hashed in.
                        rgb[3 * i] = static_cast<std::uint8_t>(palette[i] >> 16);
                        rgb[3 * i + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
                        rgb[3 * i + 2] = static_cast<std::uint8_t>(palette[i]);
                      }
                      hashes.push_back(frameHash(pixels, static_cast<std::size_t>(linesize),
                                                 layout.width, layout.height, rgb, !layout.flc));
                    });
  return hashes;
}
#endif

// Every generated file must decode the same in the module and the peer;
// real files are only reported (the two differ on purpose in places).
int verify(const std::vector<InputRecipe>& generated, const std::vector<InputRecipe>& corpus) {
  // Prints one line per input and returns the exit code: 1 when a generated input failed or when
  // an input of either sort could not be loaded, else 0.
  int failures = 0;
  std::vector<InputRecipe> all = generated;
  all.insert(all.end(), corpus.begin(), corpus.end());
  for (const InputRecipe& recipe : all) {
    const auto input = loadInput(recipe);
    if (!input->error.empty()) {
      std::printf("%-32s FAIL %s\n", recipe.name.c_str(), input->error.c_str());
      ++failures;
      continue;
    }
    std::string moduleError;
    const auto ours = moduleHashes(*input, moduleError);
    std::string line = std::to_string(input->bytes.size()) + " bytes, module " +
                       std::to_string(ours.size()) + " frames";
    // Without the peer this is the whole test: each frame the header promises was decoded without
    // an error.
    bool good = moduleError.empty() && ours.size() == input->layout.frameCount;
    if (!moduleError.empty()) line += " (" + moduleError + ")";
#if FLIC_BENCH_HAVE_PEER
    peerQuiet(false);
    std::string peerError;
    std::uint32_t refused = 0;
    const auto theirs = peerHashes(*input, peerError, refused);
    // Length of the common prefix of the two hash lists. It names the place where the decoders
    // part: 57 identical frames mean that frame 58 is the first to differ.
    std::size_t same = 0;
    while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) ++same;
    line += ", peer " + std::to_string(theirs.size()) + " frames, " + std::to_string(refused) +
            " packets refused, first " + std::to_string(same) + " frames identical";
    if (!peerError.empty()) line += " (" + peerError + ")";
    // Equal counts are needed as well as equal hashes; otherwise a peer that goes on past the
    // module's last frame would still match.
    good = good && theirs.size() == ours.size() && same == ours.size() && refused == 0;
#endif
    // A difference in a real file prints "note" and leaves the exit code alone.
    const bool counts = recipe.kind != InputKind::Corpus;
    std::printf("%-32s %s %s\n", recipe.name.c_str(), good ? "ok  " : (counts ? "FAIL" : "note"),
                line.c_str());
    if (!good && counts) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

int writeInputs(const std::vector<InputRecipe>& generated, const std::string& directory) {
  for (const InputRecipe& recipe : generated) {
    const auto input = loadInput(recipe);
    std::string name = recipe.name;
    // Recipe names hold a slash, which would otherwise name a subdirectory: "copy/640x480" becomes
    // "copy_640x480.flc".
    for (char& c : name)
      if (c == '/') c = '_';
    const std::string path = directory + "/" + name + (input->layout.flc ? ".flc" : ".fli");
    // Opening the stream does not create directories, so the target must exist. Files already
    // written stay in place when a later one fails.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input->bytes.data()),
              static_cast<std::streamsize>(input->bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

// Takes the first match out of `args` and returns at once, since erase invalidates the iterator. A
// flag without "=" gives an empty value; when the flag is absent, `value` keeps what it held.
bool takeFlag(std::vector<char*>& args, const std::string& name, std::string& value) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    const std::string arg = *it;
    if (arg == "--" + name || arg.rfind("--" + name + "=", 0) == 0) {
      // Skips two dashes, the name and the equals sign: for "--corpus_count=3" the value starts at
      // 12 + 3 = 15.
      value = arg.size() > name.size() + 2 ? arg.substr(name.size() + 3) : "";
      args.erase(it);
      return true;
    }
  }
  return false;
}

void registerAll(const std::vector<InputRecipe>& generated,
                 const std::vector<InputRecipe>& corpus) {
  // The recipe is captured by value, because the benchmarks run after this function has returned.
  auto add = [](const InputRecipe& recipe) {
    benchmark::RegisterBenchmark(("module/" + recipe.name).c_str(), [recipe](benchmark::State& s) {
      moduleBenchmark(s, recipe);
    })->Unit(benchmark::kMicrosecond);
#if FLIC_BENCH_HAVE_PEER
    benchmark::RegisterBenchmark(("ffmpeg/" + recipe.name).c_str(), [recipe](benchmark::State& s) {
      peerBenchmark(s, recipe);
    })->Unit(benchmark::kMicrosecond);
#endif
  };
  // Grouped by picture size, each group closed by its limits, so that the
  // large buffers of one size are released before the next size is made.
  std::map<std::string, std::vector<InputRecipe>> bySize;
  // The map sorts by text and would put "1280x1024" before "320x200"; this list keeps the order in
  // which the sizes first appear.
  std::vector<std::string> order;
  for (const InputRecipe& recipe : generated) {
    const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
    if (bySize.find(size) == bySize.end()) order.push_back(size);
    bySize[size].push_back(recipe);
  }
  for (const std::string& size : order) {
    const auto& group = bySize[size];
    for (const InputRecipe& recipe : group) add(recipe);
    // Recipes of one size share a frame count, so the first can speak for the group.
    const std::uint32_t w = group.front().width, h = group.front().height, n = group.front().frames;
    benchmark::RegisterBenchmark(("limit_memcpy/" + size).c_str(), [w, h, n](benchmark::State& s) {
      memcpyLimit(s, w, h, n);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("limit_memset/" + size).c_str(), [w, h, n](benchmark::State& s) {
      memsetLimit(s, w, h, n);
    })->Unit(benchmark::kMicrosecond);
  }
  for (const InputRecipe& recipe : corpus) add(recipe);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string value;
  std::string corpusDir = FLIC_CORPUS_DIR;
  std::size_t corpusCount = 6;
  // The program's own flags must be gone before Google Benchmark checks the rest, or it would
  // report them as unrecognized and the run would end.
  if (takeFlag(args, "corpus_dir", value)) corpusDir = value;
  if (takeFlag(args, "corpus_count", value)) corpusCount = std::stoul(value);
  const bool verifyOnly = takeFlag(args, "verify", value);
  std::string writeDir;
  const bool writeOnly = takeFlag(args, "write_inputs", writeDir);

  const auto generated = generatedInputs();
  std::string note;
  // A count of 0 skips the directory walk altogether, and with it the note about an absent corpus.
  const auto corpus =
      corpusCount == 0 ? std::vector<InputRecipe>{} : corpusInputs(corpusDir, corpusCount, note);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
#if !FLIC_BENCH_HAVE_PEER
  std::fprintf(stderr, "built without libavcodec/libavformat: no ffmpeg/ benchmarks\n");
#endif
  // Writing wins when both modes are asked for; either way no benchmark is registered.
  if (writeOnly) return writeInputs(generated, writeDir);
  if (verifyOnly) return verify(generated, corpus);

  registerAll(generated, corpus);
  // Taken before the null is added, so the terminator that argv conventionally ends with is not
  // counted as an argument.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
