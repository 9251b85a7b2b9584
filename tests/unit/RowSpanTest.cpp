// The spans a watched reader notes (FlicImageReader::watchRows): every byte
// a decode changes lies inside its row's span, for each chunk family and
// for every real file, and rows a delta passes over stay unmarked. libflic
// compares only the spans, so a write outside one would go unreported.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/ChunkTypes.h"
#include "support/ChunkPayloads.h"
#include "support/CorpusManifest.h"

namespace {

// A reader over a file, watched from after its opening (frame 1).
struct WatchedReader : OpenReader {
  // The base opens the file first, so the header fields read here are already there. The members
  // initialise in declaration order, which is why height must stay declared before spans.
  explicit WatchedReader(std::vector<std::uint8_t> file)
      : OpenReader(std::move(file)),
        width(reader.fileHeader().width),
        height(reader.fileHeader().height),
        spans(height) {
    // The reader is given a bare pointer into spans, one entry per row. The vector must therefore
    // keep its storage for as long as the reader decodes: no resizing, and no copying or moving of
    // this struct.
    reader.watchRows(spans.data());
  }

  std::vector<std::uint8_t> image() { return rows(height, width); }
  // Assigns in place, so the pointer given to watchRows stays valid. An end of 0 is what marks a
  // row as untouched.
  void resetSpans() { std::fill(spans.begin(), spans.end(), RowSpan{}); }

  // Where before and after differ outside the spans: "" when nowhere.
  std::string bytesOutsideSpans(const std::vector<std::uint8_t>& before,
                                const std::vector<std::uint8_t>& after) const {
    // Only bytes whose value changed are tested, so a write of the same value outside a span is
    // not seen here. The search stops at the first offending byte in row order.
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = std::size_t{y} * width + x;
        if (before[at] == after[at]) continue;
        // Spans are half-open: [2, 7) covers columns 2 to 6, and a change in column 7 is reported.
        if (spans[y].end != 0 && spans[y].first <= x && x < spans[y].end) continue;
        return "row " + std::to_string(y) + " column " + std::to_string(x) + " outside [" +
               std::to_string(spans[y].first) + ", " + std::to_string(spans[y].end) + ")";
      }
    return "";
  }

  std::uint32_t width;
  std::uint32_t height;
  std::vector<RowSpan> spans;
};

struct SpanCase {
  const char* name;
  std::uint16_t width;
  std::uint16_t height;
  std::vector<Bytes> secondFrame;       // decoded while watched
  std::vector<std::uint32_t> unmarked;  // rows no write reaches
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const SpanCase& c, std::ostream* out) { *out << c.name; }

class RowSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RowSpans, CoverEveryChangedByte) {
  const SpanCase& c = GetParam();
  HeaderFields header;
  header.frames = 2;
  header.width = c.width;
  header.height = c.height;
  // Frame 1 fills the picture with a pattern that every later write changes.
  const std::size_t pixels = std::size_t{c.width} * c.height;
  std::vector<std::uint8_t> pattern(pixels);
  // The values run from 0x80 to 0xE0 (128 + 96), while the cases below write only values under
  // 0x80, so no write can go unnoticed by matching what was there.
  for (std::size_t i = 0; i < pixels; ++i) pattern[i] = static_cast<std::uint8_t>(0x80 + i % 97);
  WatchedReader watched(
      flicFile(header, {frame({chunk(FLI_COPY, Bytes(pattern))}), frame(c.secondFrame)}));
  ASSERT_EQ(watched.opened, 1);
  const std::vector<std::uint8_t> before = watched.image();
  // Frame 1 must have arrived whole, or the comparison after the advance would start from the
  // wrong picture.
  ASSERT_EQ(before, pattern);
  ASSERT_EQ(watched.reader.advance(1), 2);
  const std::vector<std::uint8_t> after = watched.image();
  // A case changes the picture exactly where it leaves rows marked.
  EXPECT_EQ(before != after, c.unmarked.size() < c.height);
  EXPECT_EQ(watched.bytesOutsideSpans(before, after), "");
  // Without this check a reader that marked every row in full would pass, since wide spans cover
  // any change.
  for (const std::uint32_t y : c.unmarked) EXPECT_EQ(watched.spans[y].end, 0u) << "row " << y;
}

std::vector<std::uint8_t> rowsOf(std::uint32_t count, std::uint32_t width, std::uint8_t value) {
  return std::vector<std::uint8_t>(std::size_t{count} * width, value);
}

// Each case lists the rows that must stay unmarked. DeltaFlcLastByteWord skips two lines, so only
// row 2 changes, in its last column. DeltaFliLinesBelowThePicture starts at row 1 of 2, so its
// second line falls below the picture and only row 0 stays unmarked. Rows of 5000 bytes exceed the
// input window and arrive in pieces, which one span must cover together. ColoursOnly lists both
// rows, so the test expects an unchanged picture.
INSTANTIATE_TEST_SUITE_P(
    Chunks, RowSpans,
    ::testing::Values(
        SpanCase{"DeltaFlcPacketsAfterASkip",
                 8,
                 4,
                 {chunk(DELTA_FLC, flcDelta({flcLine({flcSkip(1)}, {flcLiteral(2, {9, 9}),
                                                                    flcPairs(1, 1, 7, 7)})}))},
                 {0, 2, 3}},
        SpanCase{"DeltaFlcLastByteWord",
                 8,
                 3,
                 {chunk(DELTA_FLC, flcDelta({flcLine({flcSkip(2), flcLastByte(0x33)}, {})}))},
                 {0, 1}},
        SpanCase{"DeltaFlcRunClippedAtTheRowsEnd",
                 8,
                 2,
                 {chunk(DELTA_FLC, flcDelta({flcLine({}, {flcPairs(6, 3, 1, 2)})}))},
                 {1}},
        SpanCase{
            "DeltaFliLiteralAndRun",
            8,
            4,
            {chunk(DELTA_FLI, fliDelta(2, {fliLine({fliLiteral(1, {4, 4, 4}), fliRun(2, 2, 8)})}))},
            {0, 1, 3}},
        SpanCase{"DeltaFliLinesBelowThePicture",
                 8,
                 2,
                 {chunk(DELTA_FLI,
                        fliDelta(1, {fliLine({fliRun(0, 8, 1)}), fliLine({fliRun(0, 8, 2)})}))},
                 {0}},
        SpanCase{"ByteRunRows",
                 8,
                 2,
                 {chunk(BYTE_RUN, Bytes()
                                      .append(brunLine({brunRun(8, 3)}))
                                      .append(brunLine({brunLiteral({1, 2, 3}), brunRun(5, 6)})))},
                 {}},
        SpanCase{"Black", 8, 3, {chunk(BLACK)}, {}},
        SpanCase{"CopyRows", 8, 3, {chunk(FLI_COPY, Bytes(rowsOf(3, 8, 1)))}, {}},
        SpanCase{"CopyRowsWiderThanTheWindow",
                 5000,
                 2,
                 {chunk(FLI_COPY, Bytes(rowsOf(2, 5000, 1)))},
                 {}},
        SpanCase{"ColoursOnly",
                 8,
                 2,
                 {chunk(COLOR_256, colorPayload({colorPacket(0, {1, 2, 3})}))},
                 {0, 1}}),
    [](const ::testing::TestParamInfo<SpanCase>& named) { return std::string(named.param.name); });

TEST(RowSpans, CoverEveryChangeOfEveryRealFile) {
  if (!corpus::manifestPresent()) GTEST_SKIP() << "no corpus at " << corpus::folder();
  std::size_t framesChecked = 0;
  for (const corpus::ManifestRow& row : corpus::readManifest()) {
    SCOPED_TRACE(row.file());
    std::ifstream in(corpus::folder() + "/" + row.file(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // A file that could not be opened gives an empty vector and is passed over here too, before a
    // reader is built on it.
    if (bytes.size() < FlicHeader::kSize) continue;
    WatchedReader watched(std::move(bytes));
    const std::uint64_t pixels = std::uint64_t{watched.width} * watched.height;
    // The product is taken in 64 bits so that large header sizes cannot wrap below the limit of
    // 4,194,304 pixels.
    if (watched.opened != 1 || pixels == 0 || pixels > (1u << 22)) continue;
    // Twice round (the ring frame, or frame 1 again), at most 600 steps.
    const std::uint32_t steps =
        std::min<std::uint32_t>(2u * watched.reader.fileHeader().frameCount + 1, 600);
    std::vector<std::uint8_t> before = watched.image();
    for (std::uint32_t step = 0; step < steps; ++step) {
      // Spans left from an earlier step could cover a stray write of this one, so each step starts
      // with every row unmarked.
      watched.resetSpans();
      if (watched.reader.advance(1) == 0) break;
      std::vector<std::uint8_t> after = watched.image();
      // A failure ends the whole test, not just this file; the trace above names the file, and
      // steps are reported counting from 1.
      ASSERT_EQ(watched.bytesOutsideSpans(before, after), "") << "step " << step + 1;
      before = std::move(after);
      ++framesChecked;
    }
  }
  // Files are skipped quietly above, so this keeps the test from passing when hardly anything was
  // compared.
  EXPECT_GT(framesChecked, 1000u);
}

}  // namespace
