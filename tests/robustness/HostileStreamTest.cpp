// Corpus and generated files read through streams that misbehave: the module
// must stay inside its buffers (AddressSanitizer watches that in the
// sanitizer build), keep to the stream protocol, and give only answers the
// reader may give, consistent with the file's header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "HostileStream.h"
#include "decode/ChunkTypes.h"
#include "fuzz/SeedFiles.h"
#include "host/VornAttributeTags.h"
#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "module/ModuleExports.h"
#include "support/Bytes.h"

namespace {

namespace fs = std::filesystem;

// Runs the FLIC analyzer and reader over generated and corpus files through a stream that
// misbehaves in one chosen way, and collects the broken rules as text. What a file may answer is
// worked out first from its raw header bytes, independently of the reader. One host object then
// probes, opens, advances and reads rows, adding to a shared problem list and a list of row
// digests. The parameterised tests repeat this per misbehaviour, file and seed, and expect the
// problem list to be empty.
struct Header {
  bool magic = false;  // bytes 4-5 hold a FLIC magic
  bool flic = false;   // and a whole 128-byte header is there
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Works in two stages: six bytes are enough to judge the magic, but the dimensions are taken only
// from a whole 128-byte header. A 100-byte file with a good magic therefore gives magic true, flic
// false and zero sizes, so probe may recognise it while open must not succeed.
Header headerOf(const std::vector<std::uint8_t>& bytes) {
  Header h;
  if (bytes.size() < 6) return h;
  const std::uint32_t magic = word(bytes, 4);
  h.magic = magic == FLI_MAGIC || magic == FLC_MAGIC;
  if (bytes.size() < 128) return h;
  h.flic = h.magic;
  h.frames = word(bytes, 6);
  h.width = word(bytes, 8);
  h.height = word(bytes, 10);
  return h;
}

// Drives one reader as a host does and collects every answer that breaks
// the rules, with where it happened.
class Host {
 public:
  Host(const std::vector<std::uint8_t>& bytes, const Misbehaviour& misbehaviour, std::uint32_t seed)
      : header(headerOf(bytes)), how(misbehaviour), stream(bytes, misbehaviour, seed) {}

  // The order matters: probe, return the stream to its start, then open and play. Stream breaches
  // are added last, so those noted while the reader is being deleted are included.
  std::vector<std::string> run() {
    VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
    stream.probing = true;
    const std::int32_t probed = analyzer->probe(&stream, nullptr);
    stream.probing = false;
    check(probed == 0 || probed == 2, "probe answers 0 or 2");
    // The stream cannot invent a magic: 2 only for what is a FLIC file.
    if (probed == 2) check(header.magic, "probe recognises only FLIC magic");
    stream.placeAtStart();
    {
      // The inner scope destroys the reader before the closed check that follows; without it the
      // check would run while the reader still held the stream.
      VornOwned<VornImageReader> reader(analyzer->newReader(&stream));
      if (openReader(*reader)) play(*reader);
    }
    check(stream.closed, "deleting the reader closes the stream");
    for (const std::string& breach : stream.breaches) problems.push_back("stream: " + breach);
    return problems;
  }

  // A digest of every picture row read, in order.
  const std::vector<std::uint64_t>& rowsSeen() const { return seen; }

 private:
  bool openReader(VornImageReader& reader) {
    std::int32_t opened = reader.open(0);
    check(opened == 0 || opened == 1, "open answers 0 or 1");
    // A failed open is allowed here, since the stream may be the cause. The reader must then
    // refuse attributes, and only a failOpen stream gets a second try.
    if (opened == 0) {
      stream.forgetAccess();
      check(!answers(reader, ImageWidth), "an unopened reader answers no attribute");
      if (how.failOpen) {
        stream.placeAtStart();
        opened = reader.open(0);  // a later open may succeed
        if (opened == 0) stream.forgetAccess();
        // Success is demanded only when nothing else can spoil the header: it is whole, reads are
        // not cut short and the data does not end early.
        if (header.flic && !how.shortReads && how.endsAtFraction < 0)
          check(opened == 1, "open succeeds once the stream opens");
      }
    }
    // One direction only: a valid header may still fail to open on a bad stream, but success
    // without one is an error.
    if (opened == 1) check(header.flic, "open succeeds only on a FLIC header");
    return opened == 1;
  }

  void play(VornImageReader& reader) {
    inspect(reader);
    std::uint32_t decoded = 0;
    const std::int32_t counts[] = {1, 1, 2, 0, 3, 1, 5};
    // A zero count is charged as one frame. The total runs 1, 2, 4, 5, 8, 9, 14 in the first round
    // of counts and reaches 28 in the second, so the loop makes 14 advances.
    for (std::size_t step = 0; decoded < 24; ++step) {
      const std::int32_t count = counts[step % std::size(counts)];
      decoded += static_cast<std::uint32_t>(count == 0 ? 1 : count);
      const std::int32_t held = reader.advance(count);
      // The test for at least 1 comes before the cast, so a negative answer is reported instead of
      // turning into a large unsigned number.
      check(held == 0 || (held >= 1 && static_cast<std::uint32_t>(held) <= header.frames),
            "advance answers 0 or a frame number of the file");
      check(!stream.inAccess, "advance ends the access it began");
      inspect(reader);
    }
    // Asks for one frame more than the header counts, limited to short files so that a single call
    // requests at most 65 frames.
    if (header.frames <= 64) reader.advance(static_cast<std::int32_t>(header.frames) + 1);
    check(reader.advance(-1) == 0, "advance(-1) answers 0");
    inspect(reader);
  }

  // Attributes consistent with the header, rows of the image and of the
  // stamp, and the way back from the stamp.
  void inspect(VornImageReader& reader) {
    check(attribute(reader, ImageWidth) == header.width, "width is the header's");
    check(attribute(reader, ImageLength) == header.height, "height is the header's");
    check(attribute(reader, BitsPerSample) == 8, "8 bits per sample");
    check(attribute(reader, FrameCount) == header.frames, "frame count is the header's");
    check(attribute(reader, ColorMap) != 0, "a colour map");
    // The 7 is a marker: an unsupported tag must answer 0 and also leave the caller's cell
    // untouched.
    VornCell cell = 7;
    check(reader.getAttribute(260, &cell) == 0 && cell == 7, "tag 260 is not supported");
    readRows(reader, header.width, header.height);

    // A requested width of 0 asks for the stamp. Refusal is a valid answer; once granted, width
    // and height must be asked for again, because they no longer match the header.
    std::uint32_t value = 0;
    const std::int32_t granted = reader.requestAttribute(ImageWidth, &value);
    check(granted == 0 || granted == 1, "requestAttribute answers 0 or 1");
    if (granted == 1) {
      const auto w = static_cast<std::uint32_t>(attribute(reader, ImageWidth));
      const auto h = static_cast<std::uint32_t>(attribute(reader, ImageLength));
      check(attribute(reader, ColorMap) != 0, "a six-cube colour map");
      readRows(reader, w, h);
    }
    // One more than the header's width, for example 321 for 320, must select the image. The next
    // inspection compares against the header, so it relies on being back here.
    value = header.width + 1;
    check(reader.requestAttribute(ImageWidth, &value) == 1, "the full width selects the image");
    check(attribute(reader, ImageWidth) == header.width, "back on the image");
  }

  void readRows(VornImageReader& reader, std::uint32_t width, std::uint32_t height) {
    // Exactly width bytes are allocated, so a reader writing one byte too many leaves the
    // allocation, where AddressSanitizer can see it.
    std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[width]);
    // At 512 rows or fewer every row is read. A height of 600 gives step 2 and 300 rows; 1000
    // gives step 3 and 334 rows.
    const std::uint32_t step = height > 512 ? height / 256 : 1;  // big pictures: a sample
    for (std::uint32_t y = 0; y < height; y += step) {
      check(reader.readRow(static_cast<std::int32_t>(y), row.get()) == 1, "rows inside answer 1");
      std::uint64_t digest = 0xCBF29CE484222325ull;  // FNV-1a
      for (std::uint32_t x = 0; x < width; ++x) digest = (digest ^ row[x]) * 0x100000001B3ull;
      seen.push_back(digest);
    }
    std::uint8_t guard = 0;
    check(reader.readRow(static_cast<std::int32_t>(height), &guard) == 0,
          "a row below the picture answers 0");
  }

  bool answers(VornImageReader& reader, std::uint32_t tag) {
    VornCell cell = 0;
    return reader.getAttribute(tag, &cell) != 0;
  }

  // The cell starts at 0, so an unanswered tag also fails the caller's comparison with any nonzero
  // value.
  VornCell attribute(VornImageReader& reader, std::uint32_t tag) {
    VornCell cell = 0;
    const std::int32_t answer = reader.getAttribute(tag, &cell);
    check(answer == 1, "a supported tag answers 1");
    return cell;
  }

  // Stops recording at 20 problems, as one fault can repeat on each row and frame. Stream breaches
  // bypass this limit.
  void check(bool condition, const char* rule) {
    if (!condition && problems.size() < 20) problems.push_back(rule);
  }

  Header header;
  Misbehaviour how;
  HostileStream stream;
  std::vector<std::string> problems;
  std::vector<std::uint64_t> seen;
};

// Each name becomes part of a test name, so it must be unique and free of spaces and punctuation.
const Misbehaviour kMisbehaviours[] = {
    {.name = "ShortReads", .shortReads = true},
    {.name = "EndsEarly", .endsAtFraction = 0},
    {.name = "ShortReadsAndEndsEarly", .shortReads = true, .endsAtFraction = 0},
    {.name = "OpenFailsOnce", .failOpen = true},
    {.name = "BeginAccessFails", .failBeginAccess = true},
    {.name = "EveryReadEmpty", .emptyReads = true},
    {.name = "OverReports", .overReports = true},
    {.name = "Everything",
     .shortReads = true,
     .endsAtFraction = 0,
     .failOpen = true,
     .failBeginAccess = true},
};

struct Input {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<Input> corpusFiles() {
  std::vector<Input> out;
  std::error_code error;
  // The error_code overload makes a missing folder yield an empty list instead of an exception.
  if (!fs::is_directory(FLIC_CORPUS_DIR, error)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(FLIC_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.push_back(
        {entry.path().string(), std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  // Directory iteration order is unspecified; sorting by path keeps runs comparable.
  std::sort(out.begin(), out.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
  return out;
}

void runAll(const std::vector<Input>& inputs, const Misbehaviour& how, std::uint32_t seeds) {
  for (const Input& input : inputs) {
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
      Host host(input.bytes, how, seed);
      const std::vector<std::string> problems = host.run();
      // The streamed message is evaluated only on failure, so front() is not called on an empty
      // list.
      EXPECT_TRUE(problems.empty()) << input.name << " seed " << seed << ": " << problems.front();
      // Over-reporting must not change the picture: an honest run with the same file and seed has
      // to give the same digests in the same order.
      if (how.overReports) {
        Host honest(input.bytes, Misbehaviour{.name = "Honest"}, seed);
        honest.run();
        EXPECT_EQ(host.rowsSeen(), honest.rowsSeen())
            << input.name << " seed " << seed << ": decoded unlike an honest stream";
      }
    }
  }
}

class HostileStreamTest : public testing::TestWithParam<Misbehaviour> {};

TEST_P(HostileStreamTest, GeneratedFiles) {
  std::vector<Input> inputs;
  for (const seeds::NamedFile& file : seeds::flicFiles()) inputs.push_back({file.name, file.bytes});
  runAll(inputs, GetParam(), 25);
}

TEST_P(HostileStreamTest, CorpusFiles) {
  // Static, so the corpus is read once and shared by all the misbehaviour cases run in this
  // process.
  static const std::vector<Input> corpus = corpusFiles();
  if (corpus.empty()) GTEST_SKIP() << "no corpus at " << FLIC_CORPUS_DIR;
  runAll(corpus, GetParam(), 2);
}

INSTANTIATE_TEST_SUITE_P(Misbehaviours, HostileStreamTest, testing::ValuesIn(kMisbehaviours),
                         [](const testing::TestParamInfo<Misbehaviour>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
