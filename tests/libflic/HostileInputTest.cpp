// Hostile input through the C interface (run under ASan and UBSan in the
// sanitize preset): the fuzz regressions, files cut at every few bytes
// (which must stop where flic stops, in its words), headers that ask for
// huge pictures, allocators that refuse, byte limits that must hold, and
// streams whose reads fail.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "LibflicSupport.h"
#include "e2e/E2eSupport.h"
#include "e2e/SampleFiles.h"
#include "support/FlicBuilder.h"

namespace {

// The bytes in a block of their own size, so that a read past the end is a
// fault ASan reports.
struct ExactBlock {
  explicit ExactBlock(const std::vector<std::uint8_t>& bytes)
      : size(bytes.size()),
        data(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)))) {
    std::copy(bytes.begin(), bytes.end(), data);
  }
  ~ExactBlock() { std::free(data); }
  ExactBlock(const ExactBlock&) = delete;
  ExactBlock& operator=(const ExactBlock&) = delete;
  std::size_t size;
  std::uint8_t* data;
};

// Opens bytes and walks up to count frames; answers the frames given and
// the code that ended the walk (or the open).
struct Outcome {
  flic_error error = FLIC_OK;
  std::size_t frames = 0;
  std::string stopText;
};
Outcome play(const std::vector<std::uint8_t>& bytes, std::uint32_t cap,
             const flic_options* options = nullptr) {
  ExactBlock block(bytes);
  flic_decoder* made = nullptr;
  Outcome outcome;
  outcome.error = flic_open_memory(block.data, block.size, options, &made);
  if (outcome.error != FLIC_OK) return outcome;
  DecoderPtr decoder(made);
  const std::uint32_t count = std::min(cap, 2 * flic_get_info(made)->frame_count + 1);
  const Walk walked = walk(made, FLIC_RGB, count);
  outcome.error = walked.end;
  outcome.frames = walked.pixels.size();
  outcome.stopText = walked.stopText;
  return outcome;
}

TEST(HostileInput, FuzzRegressionsEndInCodes) {
  const std::string folder = std::string(FLIC_TEST_DATA_DIR) + "/regressions";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".flc" && entry.path().extension() != ".fli") continue;
    SCOPED_TRACE(name);
    ++files;
    const Outcome outcome = play(fileBytes(entry.path().string()), 64);
    const std::set<flic_error> allowed = {
        FLIC_OK,         FLIC_ERR_STOPPED,     FLIC_ERR_LIMIT,
        FLIC_ERR_HEADER, FLIC_ERR_EMPTY_IMAGE, FLIC_ERR_NO_FRAMES};
    EXPECT_TRUE(allowed.count(outcome.error) == 1) << flic_strerror(outcome.error);
  }
  EXPECT_GE(files, 3u);
}

// A file cut anywhere gives the frames flic writes of it, and stops where
// flic stops, in its words.
void expectCutsAsFlic(const std::vector<std::uint8_t>& whole, std::size_t step,
                      const std::string& folder) {
  const std::string path = folder + "/cut.flc";
  for (std::size_t size = 0; size < whole.size(); size += step) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    const std::vector<std::uint8_t> cut(whole.begin(),
                                        whole.begin() + static_cast<std::ptrdiff_t>(size));
    writeFile(path, cut);
    const Outcome outcome = play(cut, 1000);
    const RunResult info = runFlic({"info", "--json", path});
    if (info.status != 0) {
      EXPECT_NE(outcome.error, FLIC_OK);
      continue;
    }
    const Json facts = parseJson(info.out);
    const std::uint32_t count = facts["frames"];
    const RunResult native =
        runFlic({"convert", "-q", "--frames", std::to_string(2 * count + 1), path, "-"});
    if (native.status == 1) {
      EXPECT_NE(outcome.error, FLIC_OK) << native.err;
      continue;
    }
    const std::size_t frameBytes =
        std::size_t{facts["width"].get<std::uint32_t>()} * facts["height"].get<std::uint32_t>() * 3;
    EXPECT_EQ(outcome.frames, native.out.size() / frameBytes) << native.err;
    if (native.status == 3) {
      EXPECT_EQ(outcome.error, FLIC_ERR_STOPPED);
      EXPECT_NE(native.err.find(outcome.stopText), std::string::npos)
          << native.err << " / " << outcome.stopText;
    } else {
      EXPECT_EQ(outcome.error, FLIC_OK) << flic_strerror(outcome.error);
    }
  }
}

std::string temporaryFolder() {
  char pattern[] = "/tmp/libflic-cut-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "";
}

TEST(HostileInput, CutFilesStopWhereFlicStops) {
  const std::string folder = temporaryFolder();
  ASSERT_FALSE(folder.empty());
  // Every 7th byte; the sanitizer build, whose flic is ten times slower,
  // every 31st.
#if defined(FLIC_SANITIZED)
  constexpr std::size_t kStep = 31;
#else
  constexpr std::size_t kStep = 7;
#endif
  for (const char* name : {"anim.flc", "anim.fli", "looped.flc", "stamp.flc"}) {
    SCOPED_TRACE(name);
    expectCutsAsFlic(sampleNamed(name).bytes, kStep, folder);
  }
  if (corpusPresent()) {
    const std::vector<std::uint8_t> real = fileBytes(corpusPath("animator-pro/ANN2.FLI"));
    expectCutsAsFlic(real, real.size() / 40 + 1, folder);
  }
  std::filesystem::remove_all(folder);
}

// Counts what is held, and refuses blocks past a size or past a count.
struct Ledger {
  std::size_t held = 0;
  std::size_t peak = 0;
  std::size_t calls = 0;
  std::size_t failCall = SIZE_MAX;  // this call (from 0) and every later one fail
  std::size_t largest = SIZE_MAX;   // blocks above this size fail
  std::map<void*, std::size_t> blocks;

  flic_allocator allocator() {
    flic_allocator a{};
    a.user = this;
    a.alloc = [](void* user, std::size_t size) -> void* {
      auto* self = static_cast<Ledger*>(user);
      if (self->calls++ >= self->failCall || size > self->largest) return nullptr;
      void* block = std::malloc(size);
      if (block == nullptr) return nullptr;
      self->blocks[block] = size;
      self->held += size;
      self->peak = std::max(self->peak, self->held);
      return block;
    };
    a.free = [](void* user, void* block) {
      auto* self = static_cast<Ledger*>(user);
      self->held -= self->blocks.at(block);
      self->blocks.erase(block);
      std::free(block);
    };
    return a;
  }
};

TEST(HostileInput, HugeHeadersMeetTheLimitsBeforeAnyAllocation) {
  HeaderFields header;
  header.width = header.height = 65535;
  const std::vector<std::uint8_t> huge = flicFile(header, {frame({})});
  Ledger ledger;
  const flic_allocator allocator = ledger.allocator();
  flic_options options;
  flic_options_init(&options);
  options.allocator = &allocator;
  EXPECT_EQ(openMemory(huge, &options).error, FLIC_ERR_LIMIT);  // 4 Gi pixels
  options.max_pixels = 0;
  options.max_bytes = 64 << 20;
  EXPECT_EQ(openMemory(huge, &options).error, FLIC_ERR_LIMIT);  // 12 GiB
  EXPECT_EQ(ledger.calls, 0u);
  // No limits of its own: the caller's allocator refuses.
  options.max_bytes = 0;
  ledger.largest = 64 << 20;
  EXPECT_EQ(openMemory(huge, &options).error, FLIC_ERR_NO_MEMORY);
  EXPECT_EQ(ledger.held, 0u);
}

TEST(HostileInput, NothingIsHeldBeyondTheByteLimit) {
  // The stamp comes on top of the pictures: a limit that admits the
  // pictures but not a stamp leaves the file without it, or refuses it.
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.name);
    for (const std::uint64_t limit :
         {std::uint64_t{0}, std::uint64_t{20000}, std::uint64_t{40000}}) {
      Ledger ledger;
      const flic_allocator allocator = ledger.allocator();
      flic_options options;
      flic_options_init(&options);
      options.allocator = &allocator;
      options.max_bytes = limit;
      const Outcome outcome = play(sample.bytes, 20, &options);
      if (limit != 0) {
        EXPECT_LE(ledger.peak, limit);
      }
      EXPECT_NE(outcome.error, FLIC_ERR_NO_MEMORY);
      EXPECT_EQ(ledger.held, 0u);
    }
  }
}

TEST(HostileInput, EveryRefusedAllocationIsAnError) {
  for (const char* name : {"stamp.flc", "anim.fli"}) {
    const Sample& sample = sampleNamed(name);
    const Outcome whole = play(sample.bytes, 20);
    ASSERT_EQ(whole.error, FLIC_OK);
    for (std::size_t failing = 0;; ++failing) {
      SCOPED_TRACE(std::string(name) + ": allocation " + std::to_string(failing) + " refused");
      Ledger ledger;
      ledger.failCall = failing;
      const flic_allocator allocator = ledger.allocator();
      flic_options options;
      flic_options_init(&options);
      options.allocator = &allocator;
      const Outcome outcome = play(sample.bytes, 20, &options);
      EXPECT_EQ(ledger.held, 0u);
      if (ledger.calls <= failing) {
        EXPECT_EQ(outcome.error, FLIC_OK);  // every allocation was made
        break;
      }
      // A refused stamp leaves the frames standing; any other refusal fails.
      EXPECT_TRUE(outcome.error == FLIC_ERR_NO_MEMORY || outcome.frames == whole.frames)
          << flic_strerror(outcome.error);
    }
  }
}

TEST(HostileInput, FailingReadsAreReadErrors) {
  // Three frames of 64 x 64, each a copy chunk: reads at every frame.
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < 3; ++i)
    frames.push_back(frame({chunk(FLI_COPY, sequence(64 * 64, i))}));
  HeaderFields header;
  header.frames = 3;
  header.width = header.height = 64;
  Sample sample;
  sample.bytes = flicFile(header, frames);
  sample.frames.resize(3);
  bool failedAtOpen = false;
  bool failedLater = false;
  for (std::uint64_t at = 0; at < sample.bytes.size(); at += 512) {
    SCOPED_TRACE("reads fail from byte " + std::to_string(at));
    CallbackBytes source{sample.bytes};
    source.failAfter = at;
    const flic_io io = source.io();
    flic_decoder* made = nullptr;
    const flic_error opened = flic_open_io(&io, nullptr, &made);
    DecoderPtr decoder(made);
    if (opened != FLIC_OK) {
      EXPECT_EQ(opened, FLIC_ERR_IO);
      failedAtOpen = true;
      continue;
    }
    const Walk walked = walk(made, FLIC_RGB, 2 * sample.frameCount() + 1);
    if (walked.end == FLIC_OK) continue;
    EXPECT_EQ(walked.end, FLIC_ERR_IO);
    EXPECT_EQ(walk(made, FLIC_RGB, 1).end, FLIC_ERR_IO);  // and stays so
    failedLater = true;
  }
  EXPECT_TRUE(failedAtOpen);
  EXPECT_TRUE(failedLater);
}

}  // namespace
