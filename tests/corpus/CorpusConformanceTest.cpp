// Real FLIC files through the module, the way the host reaches them: every
// file of the corpus is decoded frame by frame, round the loop, and each
// picture is compared in RGB with FFmpeg's decode of the same file; and every
// file, damaged ones included, is played far past its end while rows,
// attributes and the postage stamp are asked for, without a fault.
//
// Where FFmpeg reads a file differently for a known reason, the comparison
// follows FFmpeg's reading instead of listing the frames:
//   - COLOR_64 components: FFmpeg scales 0..63 to 0..255 as (v << 2) | (v >> 4);
//     the module keeps v << 2. The module's palette is scaled the same way
//     before it is compared.
//   - FFmpeg plays the records in file order from byte 128 (prefix chunks
//     aside) and shows a ring frame as a frame of its own. Each picture of the
//     module is compared with FFmpeg's frame of the record that the module
//     decoded last: its ring decode (advance answers 1) with the ring frame,
//     the frames after it with FFmpeg's frames 2, 3, ...; records behind the
//     header's frame count, which the module never reaches, are not compared.
//   - FFmpeg drops a last frame that claims more bytes than the file holds:
//     FFmpeg is given a copy padded with zeros to the size claimed.
//   - FLI_COPY: FFmpeg takes a copy chunk only when its payload is exactly
//     height rows of the width rounded up to 4, and reads it so; the module
//     reads height rows of width bytes from the payload whatever the chunk's
//     size. FFmpeg is given a copy whose copy chunks hold the module's rows
//     in FFmpeg's layout, where the file holds all of those rows.
//   - FFmpeg refuses a header depth other than 8 (or 0) with "Unknown FLC/FLX
//     depth"; the module does not read that field, every file is 8-bit to it:
//     FFmpeg is given a copy whose depth field says 8.
// Everything else that differs must stand, with its reason, in
// ExpectedDifferences.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/CorpusSupport.h"
#include "corpus/ExpectedDifferences.h"
#include "host/VornAttributeTags.h"
#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "module/ModuleExports.h"
#include "support/MemoryStream.h"

namespace {

constexpr std::uint64_t kMaxPadding = std::uint64_t{32} << 20;  // bytes of zeros FFmpeg may get
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct CorpusCase {
  std::string file;  // relative to the corpus folder; empty when the corpus is absent
  std::string name;
  corpus::ManifestRow row;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << (c.file.empty() ? std::string("(no corpus)") : c.file);
}

std::vector<CorpusCase> corpusCases() {
  std::vector<CorpusCase> cases;
  if (corpus::manifestPresent())
    for (const corpus::ManifestRow& row : corpus::readManifest())
      if (!row.file().empty()) cases.push_back({row.file(), corpus::caseName(row.file()), row});
  if (cases.empty()) cases.push_back({"", "CorpusAbsent", {}});
  return cases;
}

std::string pathOf(const CorpusCase& c) { return corpus::folder() + "/" + c.file; }

std::uint32_t manifestNumber(const CorpusCase& c, const std::string& column) {
  return static_cast<std::uint32_t>(std::stoul(c.row.get(column), nullptr, 0));
}

// One file opened through the module's exports, as the host opens it.
class ModuleFile {
 public:
  explicit ModuleFile(Bytes bytes) : stream(std::move(bytes)), analyzer(newVornFileAnalyzer()) {}

  // probe, newReader and open(0); answers what open answered.
  std::int32_t open() {
    if (analyzer == nullptr || analyzer->probe(&stream, "FLIC") != 2) return 0;
    reader.reset(analyzer->newReader(&stream));
    return reader == nullptr ? 0 : reader->open(0);
  }

  std::int32_t advance() {
    stream.calls.clear();  // the record of calls is not needed here
    return reader->advance(1);
  }

  VornCell attribute(std::uint32_t tag) {
    VornCell cell = 0;
    EXPECT_EQ(reader->getAttribute(tag, &cell), 1) << "getAttribute(" << tag << ")";
    return cell;
  }
  std::uint32_t number(std::uint32_t tag) { return static_cast<std::uint32_t>(attribute(tag)); }

  MemoryStream stream;  // declared first: it outlives the reader
  VornOwned<VornFileAnalyzer> analyzer;
  VornOwned<VornImageReader> reader;
};

using Palette = std::array<std::uint8_t, 768>;
using Rgb = std::array<std::uint8_t, 3>;

// The frame palette as FFmpeg would show it: COLOR_64 files scaled as FFmpeg
// scales them (the module stores v << 2, so v is the stored value >> 2).
Palette shownPalette(ModuleFile& m, bool sixBit) {
  Palette p{};
  const auto* colours = reinterpret_cast<const std::uint8_t*>(m.attribute(ColorMap));
  if (colours == nullptr) return p;
  std::copy(colours, colours + p.size(), p.begin());
  if (sixBit)
    for (std::uint8_t& c : p) {
      const auto v = static_cast<std::uint32_t>(c >> 2);
      c = static_cast<std::uint8_t>((v << 2) | (v >> 4));
    }
  return p;
}

constexpr std::uint64_t kHashStart = 14695981039346656037ull;

// A fingerprint of a frame, eight bytes at a time: frames of a hundred
// million pixels are compared again on every lap of the loop.
void hashBytes(std::uint64_t& h, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 32;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
}

struct FrameResult {
  bool delivered = true;  // FFmpeg had the whole frame
  std::uint64_t differing = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t index = 0;
  Rgb ours{};
  Rgb theirs{};
  std::uint64_t hash = kHashStart;  // of FFmpeg's frame when compared, else of the module's
};

// The module's picture in RGB, row by row; each row compared with the next
// row of FFmpeg's output when there is one.
FrameResult checkFrame(ModuleFile& m, const Palette& palette, std::uint32_t width,
                       std::uint32_t height, corpus::FfmpegDecode* ffmpeg) {
  FrameResult r;
  std::vector<std::uint8_t> indices(width);
  std::vector<std::uint8_t> ours(std::size_t{width} * 3);
  std::vector<std::uint8_t> theirs(ours.size());
  for (std::uint32_t y = 0; y < height; ++y) {
    EXPECT_EQ(m.reader->readRow(static_cast<std::int32_t>(y), indices.data()), 1) << "row " << y;
    std::uint8_t* out = ours.data();
    for (const std::uint8_t index : indices) {
      const std::uint8_t* colour = palette.data() + 3 * index;
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
      out += 3;
    }
    if (ffmpeg == nullptr) {
      hashBytes(r.hash, ours.data(), ours.size());
      continue;
    }
    if (!ffmpeg->read(theirs.data(), theirs.size())) {
      r.delivered = false;
      return r;
    }
    hashBytes(r.hash, theirs.data(), theirs.size());
    if (ours == theirs) continue;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* mine = ours.data() + 3 * std::size_t{x};
      const std::uint8_t* peer = theirs.data() + 3 * std::size_t{x};
      if (std::equal(mine, mine + 3, peer)) continue;
      if (r.differing++ == 0) {
        r.x = x;
        r.y = y;
        r.index = indices[x];
        std::copy_n(mine, 3, r.ours.data());
        std::copy_n(peer, 3, r.theirs.data());
      }
    }
  }
  return r;
}

std::string rgbText(const Rgb& c) {
  std::ostringstream s;
  s << "(" << int{c[0]} << "," << int{c[1]} << "," << int{c[2]} << ")";
  return s.str();
}

// The walk of one file through the module beside FFmpeg's frames.
class Comparison {
 public:
  Comparison(const CorpusCase& c, const Bytes& fileBytes, ModuleFile& m)
      : file(c.file), bytes(fileBytes), layout(corpus::describe(fileBytes)), module(m) {
    for (const corpus::ExpectedDifference& d : corpus::expectedDifferences())
      if (file == d.file) expected.push_back(&d);
    used.assign(expected.size(), 0);
    const std::string forced = c.row.get("ffmpeg_forced_f_flic");
    forceFlic = !forced.empty() && forced != "-";
    sixBit = layout.color64 && !layout.color256;
    width = module.number(ImageWidth);
    height = module.number(ImageLength);
    ffmpegWidth = width;
    ffmpegHeight = height;
    for (const corpus::ExpectedDifference* d : expected)
      if (d->ffmpegWidth != 0) {
        ffmpegWidth = d->ffmpegWidth;
        ffmpegHeight = d->ffmpegHeight;
      }

    // FFmpeg's copy of the file: depth 8, and as long as its last record says.
    Bytes copy(bytes);
    const std::uint32_t depth = word(bytes, 12);
    if (depth != 0 && depth != 8) {
      copy[12] = 8;
      copy[13] = 0;
      models += ", depth 8 for FFmpeg";
    }
    if (corpus::alignCopyChunks(copy)) models += ", FLI_COPY rows aligned for FFmpeg";
    const std::uint64_t claimedEnd = corpus::describe(copy).claimedEnd;
    if (claimedEnd > copy.size() && claimedEnd - copy.size() <= kMaxPadding) {
      copy.resize(static_cast<std::size_t>(claimedEnd), 0);
      models += ", padded for FFmpeg";
    }
    input = pathOf(c);
    if (copy != bytes) {
      copyForFfmpeg = std::make_unique<corpus::TempFile>("flic-corpus-copy");
      EXPECT_TRUE(copyForFfmpeg->write(copy)) << "cannot write " << copyForFfmpeg->path();
      input = copyForFfmpeg->path();
    }
    if (sixBit) models += ", COLOR_64 scaled";
    if (forceFlic) models += ", -f flic";
    ffmpeg = std::make_unique<corpus::FfmpegDecode>(input, forceFlic);
  }

  // Plays open plus frameCount + 2 advances and compares every picture.
  void run() {
    const std::uint32_t n = module.number(FrameCount);
    const std::vector<corpus::Step> steps = corpus::playOrder(bytes, n + 2);
    std::uint32_t shown = kNone;  // the FFmpeg frame the module's picture stands for
    std::uint32_t unchanged = 0;  // steps in a row that applied no frame
    const bool playsThrough =
        std::none_of(steps.begin(), steps.end(), [](const corpus::Step& s) { return s.failed; });
    for (std::uint32_t i = 0; i < steps.size(); ++i) {
      const corpus::Step& step = steps[i];
      // A file whose every frame decodes plays 1, 2, ..., N, 1, 2, ...
      if (playsThrough && n != 0 && i > 0) {
        EXPECT_EQ(step.answer, static_cast<std::int32_t>(i % n + 1)) << "step " << i;
      }
      if (i > 0) {
        const std::int32_t answer = module.advance();
        if (answer != step.answer) {
          ADD_FAILURE() << file << ": advance #" << i << " answered " << answer
                        << " where the file's frames give " << step.answer << " (frame at "
                        << step.offset << (step.failed ? ", which does not decode" : "") << ")";
          return;  // what follows would compare the wrong pictures
        }
      }
      if (step.failed && stopped == kNone) stopped = frameIndex(step.offset, true);
      if (step.applied) {
        shown = frameIndex(step.offset, false);
        if (shown == kNone) {
          ADD_FAILURE() << file << ": the module decoded a frame at " << step.offset
                        << " where FFmpeg sees no frame record";
          return;
        }
      }
      // A picture that a step left as it was is compared once: a second
      // such step in a row repeats the same decode on the same state.
      unchanged = step.applied ? 0 : unchanged + 1;
      if (shown != kNone && unchanged <= 1) compare(i, shown);
    }
  }

  // Reads FFmpeg's output to its end, reports and checks the table's entries.
  void finish() {
    const std::uint64_t rest = ffmpeg->drain();
    const int status = ffmpeg->finish();
    const std::uint64_t frameBytes = std::uint64_t{ffmpegWidth} * ffmpegHeight * 3;
    const std::uint64_t total = frameBytes == 0 ? 0 : ffmpeg->delivered() / frameBytes;
    if (frameBytes == 0 && rest != 0)
      ADD_FAILURE() << file << ": the module shows " << width << "x" << height
                    << " but FFmpeg wrote " << rest << " bytes of frames";
    else if (frameBytes != 0 && ffmpeg->delivered() % frameBytes != 0)
      ADD_FAILURE() << file << ": FFmpeg wrote " << ffmpeg->delivered()
                    << " bytes, not a whole number of " << ffmpegWidth << "x" << ffmpegHeight
                    << " frames";

    // Every frame FFmpeg shows must have been compared, but those behind the
    // header's frame count that a walk which never failed did not reach.
    const auto shownByFfmpeg = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, kNone));
    for (std::uint32_t j = 0; j < shownByFfmpeg;) {
      if (isCompared(j) || (stopped == kNone && j >= highest)) {
        ++j;
        continue;
      }
      std::uint32_t last = j;
      while (last + 1 < shownByFfmpeg && !isCompared(last + 1) &&
             (stopped != kNone || last + 1 < highest))
        ++last;
      std::ostringstream what;
      what << "FFmpeg shows frames " << j + 1 << ".." << last + 1 << " that the module never shows"
           << (stopped != kNone ? " (its walk stops at a frame header it does not decode)" : "");
      difference(j, last, what.str());
      j = last + 1;
    }

    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_NE(used[k], 0u) << file << ": the expected difference for FFmpeg frames "
                             << expected[k]->firstFrame << ".." << expected[k]->lastFrame
                             << " did not occur; remove it (" << expected[k]->reason << ")";
    std::cout << "[ corpus   ] " << file << ": " << compared << " pictures compared, " << exact
              << " exact, " << empty << " empty on both sides, " << waived
              << " expected differences" << models << "; FFmpeg frames " << total << ", exit "
              << status;
    const std::string messages = ffmpeg->messages();
    if (!messages.empty()) std::cout << ", says: " << messages.substr(0, 160);
    std::cout << "\n";
  }

 private:
  bool isCompared(std::uint32_t j) const { return j < seen.size() && seen[j] != 0; }

  // Compares the module's picture after step i with FFmpeg frame j (from 0).
  void compare(std::uint32_t i, std::uint32_t j) {
    if (seen.size() <= j) seen.resize(std::size_t{j} + 1, 0);
    seen[j] = 1;
    highest = std::max(highest, j + 1);
    if (std::uint64_t{width} * height == 0 && std::uint64_t{ffmpegWidth} * ffmpegHeight == 0) {
      ++empty;  // no picture on either side; FFmpeg must then write no bytes
      return;
    }
    if (width != ffmpegWidth || height != ffmpegHeight) {
      if (j >= streamed && !skipTo(j, true)) return missing(j);
      std::ostringstream what;
      what << "the module shows " << width << "x" << height << ", FFmpeg " << ffmpegWidth << "x"
           << ffmpegHeight;
      difference(j, j, what.str());
      return;
    }
    const Palette palette = shownPalette(module, sixBit);
    FrameResult r;
    if (j < streamed) {
      r = checkFrame(module, palette, width, height, nullptr);
      if (r.hash != hashes[j]) r = locate(palette, j);
    } else {
      if (!skipTo(j, false)) return missing(j);
      r = checkFrame(module, palette, width, height, ffmpeg.get());
      if (!r.delivered) {
        ended = true;
        return missing(j);
      }
      hashes.push_back(r.hash);
      ++streamed;
    }
    ++compared;
    if (r.differing == 0) {
      ++exact;
      return;
    }
    std::ostringstream what;
    what << "the picture after step " << i << " differs from FFmpeg frame " << j + 1 << " in "
         << r.differing << " of " << std::uint64_t{width} * height << " pixels; first at (x " << r.x
         << ", y " << r.y << "): module index " << int{r.index} << " shows " << rgbText(r.ours)
         << ", FFmpeg " << rgbText(r.theirs)
         << (sixBit ? " (COLOR_64: module palette scaled as FFmpeg scales)" : "");
    difference(j, j, what.str());
  }

  // Reads FFmpeg's output up to frame j, keeping the hash of each frame it
  // passes; with passOver, frame j is read too.
  bool skipTo(std::uint32_t j, bool passOver) {
    std::vector<std::uint8_t> row(std::size_t{ffmpegWidth} * 3);
    while (!ended && (streamed < j || (passOver && streamed == j))) {
      std::uint64_t h = kHashStart;
      for (std::uint32_t y = 0; y < ffmpegHeight && !ended; ++y) {
        ended = !ffmpeg->read(row.data(), row.size());
        hashBytes(h, row.data(), row.size());
      }
      if (ended) break;
      hashes.push_back(h);
      ++streamed;
    }
    return !ended;
  }

  // A picture that differs from a frame FFmpeg showed earlier: decode the
  // file with FFmpeg again up to that frame to find the first difference.
  FrameResult locate(const Palette& palette, std::uint32_t j) {
    corpus::FfmpegDecode again(input, forceFlic);
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint64_t k = 0; k < std::uint64_t{j} * height; ++k)
      again.read(row.data(), row.size());
    FrameResult r = checkFrame(module, palette, width, height, &again);
    if (r.differing == 0) r.differing = 1;  // the hashes disagree: FFmpeg is not repeatable
    return r;
  }

  void missing(std::uint32_t j) {
    std::ostringstream what;
    what << "FFmpeg has no frame " << j + 1 << " (exit " << ffmpeg->finish()
         << ", says: " << ffmpeg->messages() << ")";
    difference(j, j, what.str());
  }

  // A difference at FFmpeg frames first..last (from 0): expected when one
  // entry of the table covers them all, a failure otherwise (once for each
  // message).
  void difference(std::uint32_t first, std::uint32_t last, const std::string& what) {
    for (std::size_t k = 0; k < expected.size(); ++k)
      if (expected[k]->covers(first + 1) && expected[k]->covers(last + 1)) {
        ++used[k];
        ++waived;
        return;
      }
    if (reported.insert(what).second) ADD_FAILURE() << file << ": " << what;
  }

  // FFmpeg's number (from 0) of the record at offset: FFmpeg shows every
  // record from byte 128 on but prefix chunks. With atOrAfter, the number of
  // the first record at or behind offset.
  std::uint32_t frameIndex(std::uint32_t offset, bool atOrAfter) const {
    std::uint32_t index = 0;
    for (const corpus::Record& r : layout.records) {
      if (r.offset == offset || (atOrAfter && r.offset > offset)) return index;
      if (r.type != PREFIX_TYPE) ++index;
    }
    return atOrAfter ? index : kNone;
  }

  std::string file;
  const Bytes& bytes;
  corpus::Layout layout;
  ModuleFile& module;
  std::vector<const corpus::ExpectedDifference*> expected;
  std::vector<std::uint32_t> used;
  std::set<std::string> reported;
  bool forceFlic = false;
  bool sixBit = false;
  std::string models;  // the models applied, for the report line
  std::string input;   // the file FFmpeg reads
  std::unique_ptr<corpus::TempFile> copyForFfmpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t ffmpegWidth = 0;
  std::uint32_t ffmpegHeight = 0;
  std::unique_ptr<corpus::FfmpegDecode> ffmpeg;
  std::uint32_t streamed = 0;  // FFmpeg frames read so far
  bool ended = false;
  std::vector<std::uint64_t> hashes;  // of every FFmpeg frame read
  std::vector<std::uint8_t> seen;     // FFmpeg frames compared
  std::uint32_t highest = 0;          // one past the highest FFmpeg frame compared
  std::uint32_t stopped = kNone;      // the first FFmpeg frame behind a decode that failed
  std::uint32_t compared = 0;
  std::uint32_t empty = 0;
  std::uint32_t exact = 0;
  std::uint32_t waived = 0;
};

class CorpusFile : public ::testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override {
    if (GetParam().file.empty() || !corpus::manifestPresent())
      GTEST_SKIP() << "no corpus at " << corpus::folder()
                   << " (MANIFEST.tsv missing when the tests were listed or now): the real-file "
                      "tests did not run. Set FLIC_CORPUS_DIR to the folder of real FLIC files.";
    ASSERT_TRUE(corpus::readFile(pathOf(GetParam()), bytes))
        << "cannot read " << pathOf(GetParam());
  }
  Bytes bytes;
};

TEST_P(CorpusFile, MatchesFfmpegFrameForFrame) {
  ASSERT_TRUE(corpus::ffmpegAvailable())
      << "ffmpeg is not on the PATH; it is the reference decoder (test.sh installs it)";
  const CorpusCase& c = GetParam();
  ModuleFile m(bytes);
  ASSERT_EQ(m.open(), 1) << c.file << ": probe, newReader or open failed";
  // The header as the manifest's own walk read it.
  EXPECT_EQ(m.number(ImageWidth), manifestNumber(c, "width"));
  EXPECT_EQ(m.number(ImageLength), manifestNumber(c, "height"));
  EXPECT_EQ(m.number(FrameCount), manifestNumber(c, "frames"));

  Comparison comparison(c, bytes, m);
  comparison.run();
  comparison.finish();
}

// Rows are copied with exactly the picture's width, into a buffer with a
// guard behind it; rows outside the picture are refused and write nothing.
void checkRows(ModuleFile& m, std::uint32_t width, std::uint32_t height, std::uint32_t most) {
  constexpr std::uint8_t kGuard = 0xA5;
  std::vector<std::uint8_t> buffer(std::size_t{width} + 64);
  auto readInto = [&](std::int64_t row) {
    std::fill(buffer.begin(), buffer.end(), kGuard);
    return m.reader->readRow(static_cast<std::int32_t>(row), buffer.data());
  };
  const auto untouchedFrom = [&](std::size_t from) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                       [](std::uint8_t b) { return b == kGuard; });
  };
  std::vector<std::uint32_t> rows;
  for (std::uint32_t y = 0; y < height && y < most; ++y) rows.push_back(y);
  if (height > most) rows.push_back(height - 1);
  for (const std::uint32_t y : rows) {
    ASSERT_EQ(readInto(y), 1) << "row " << y << " of " << width << "x" << height;
    ASSERT_TRUE(untouchedFrom(width)) << "row " << y << " wrote past " << width << " bytes";
  }
  for (const std::int64_t outside : {std::int64_t{height}, std::int64_t{-1}}) {
    ASSERT_EQ(readInto(outside), 0) << "row " << outside << " of a picture of " << height;
    ASSERT_TRUE(untouchedFrom(0)) << "row " << outside << " wrote into the buffer";
  }
}

TEST_P(CorpusFile, PlaysFarPastItsEndWithoutFault) {
  ModuleFile m(bytes);
  ASSERT_EQ(m.open(), 1) << GetParam().file << ": probe, newReader or open failed";
  const std::uint32_t width = m.number(ImageWidth);
  const std::uint32_t height = m.number(ImageLength);
  const std::uint32_t n = m.number(FrameCount);
  const bool flc = word(bytes, 4) == FLC_MAGIC;
  const std::uint32_t advances = 3 * std::min(n, 1000u) + 3;
  const std::uint32_t zero = 0;
  const std::uint32_t fullWidth = width;

  for (std::uint32_t i = 0; i < advances; ++i) {
    const std::int32_t answer = m.advance();
    ASSERT_GE(answer, 0) << "advance #" << i + 1;
    ASSERT_LE(static_cast<std::uint32_t>(answer), n) << "advance #" << i + 1;

    // The attributes stay the header's whatever the frames held.
    EXPECT_EQ(m.number(ImageWidth), width);
    EXPECT_EQ(m.number(ImageLength), height);
    EXPECT_EQ(m.number(BitsPerSample), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.attribute(Compression)),
                 flc ? "FLC PACKBITS" : "FLI PACKBITS");
    EXPECT_EQ(m.number(PhotometricInterpretation), 3u);
    EXPECT_EQ(m.number(AnimationFlag), 1u);
    EXPECT_EQ(m.number(FrameCount), n);
    m.attribute(FrameDelay);
    m.attribute(AspectX);
    m.attribute(AspectY);
    EXPECT_NE(m.attribute(ColorMap), VornCell{0});
    checkRows(m, width, height, 2);
    if (HasFatalFailure()) return;

    // The postage stamp, where the file has one, and back to the image. An
    // image of width 0 grants every width, the stamp only where there is one.
    const VornCell framePalette = m.attribute(ColorMap);
    if (m.reader->requestAttribute(ImageWidth, &zero) == 1 &&
        (width != 0 || m.attribute(ColorMap) != framePalette)) {
      const std::uint32_t stampWidth = m.number(ImageWidth);
      const std::uint32_t stampHeight = m.number(ImageLength);
      EXPECT_EQ(m.number(BitsPerSample), 8u);
      const auto* cube = reinterpret_cast<const std::uint8_t*>(m.attribute(ColorMap));
      ASSERT_NE(cube, nullptr);
      EXPECT_EQ(cube[3 * 43], 42);  // the six-level cube: entry 43 is (42, 42, 42)
      EXPECT_EQ(cube[3 * 215 + 2], 213);
      checkRows(m, stampWidth, stampHeight, 256);
      if (HasFatalFailure()) return;
      EXPECT_EQ(m.reader->requestAttribute(ImageWidth, &fullWidth), 1);
    }
    EXPECT_EQ(m.reader->requestAttribute(ImageLength, &zero), 0);
    EXPECT_EQ(m.number(ImageWidth), width) << "the image is chosen again";
  }
}

INSTANTIATE_TEST_SUITE_P(Real, CorpusFile, ::testing::ValuesIn(corpusCases()),
                         [](const auto& param) { return param.param.name; });

// The manifest and the folder agree: every file is listed and every listed
// file is there, so no file escapes the tests above.
TEST(CorpusFolder, MatchesItsManifest) {
  if (!corpus::manifestPresent())
    GTEST_SKIP() << "no corpus at " << corpus::folder() << ": the real-file tests did not run";
  std::set<std::string> listed;
  for (const corpus::ManifestRow& row : corpus::readManifest()) listed.insert(row.file());
  namespace fs = std::filesystem;
  const fs::path root(corpus::folder());
  std::set<std::string> present;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) present.insert(fs::relative(e.path(), root).generic_string());
  present.erase("MANIFEST.tsv");
  present.erase("README.txt");
  for (const std::string& f : present)
    EXPECT_EQ(listed.count(f), 1u) << f << " is not in the manifest";
  for (const std::string& f : listed) EXPECT_EQ(present.count(f), 1u) << f << " is missing";
}

}  // namespace

// The cases are the manifest's files as they were when the tests were
// listed. Should the corpus be gone when a case runs, the filter names a case
// that no longer exists; the line below makes ctest report it as skipped
// rather than passed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!corpus::manifestPresent())
    std::cout << "[  SKIPPED ] no corpus at " << corpus::folder()
              << ": the real-file tests did not run\n";
  return RUN_ALL_TESTS();
}
