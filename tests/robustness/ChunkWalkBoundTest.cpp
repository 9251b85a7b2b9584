// A chunk smaller than its own header, or one whose end wraps past the
// 32-bit range, is decoded once and ends the chunk walk. Without that a
// chunk of size 0 is decoded again as often as the chunk count says, up to
// 65535 times a frame: files of a few hundred bytes kept other FLIC readers
// busy for minutes. The stream's recorded reads count the decoder passes:
// each pass begins with one 6-byte chunk header read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/FlicImageReader.h"
#include "support/CorpusManifest.h"
#include "support/FlicBuilder.h"
#include "support/MemoryStream.h"

namespace {

namespace fs = std::filesystem;

std::size_t chunkHeaderReads(const std::vector<std::string>& calls) {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.rfind("read(6)=", 0) == 0 && c != "read(6)=0";
  }));
}

std::size_t frameHeaderReads(const std::vector<std::string>& calls) {
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [](const auto& c) { return c.rfind("read(16)=", 0) == 0; }));
}

// A chunk of each kind, with a payload its decoder can take.
Bytes payloadFor(std::uint16_t type) {
  switch (type) {
    case COLOR_256:
    case COLOR_64:
      return Bytes().u16(1).u8(0).u8(1).rgb(1, 2, 3);
    case DELTA_FLC:
      return Bytes().u16(1).u16(1).u8(0).s8(-1).bytes({5, 6});
    case DELTA_FLI:
      return Bytes().u16(0).u16(1).u8(1).u8(0).s8(-2).u8(5);
    case BYTE_RUN:
      return Bytes().bytes({0, 4, 7, 0, 4, 7});
    case FLI_COPY:
      return Bytes().repeat(3, 8);
    case PSTAMP:
      return Bytes().u16(1).u16(1).u16(0).u32(7).u16(FPS_COPY).u8(9);
    default:
      return Bytes().repeat(0, 8);
  }
}

struct Unfollowable {
  std::uint16_t type;
  std::uint32_t size;
  friend std::ostream& operator<<(std::ostream& os, const Unfollowable& u) {
    return os << "type " << u.type << " size " << u.size;
  }
};

class UnfollowableChunk : public testing::TestWithParam<Unfollowable> {};

TEST_P(UnfollowableChunk, IsDecodedOnceInEveryFrameThatWalksIt) {
  const auto [type, size] = GetParam();
  // Two frames claiming the largest chunk count; the second is a plain one,
  // so frame 1 is walked again after it.
  const Bytes first = frame({chunk(type, payloadFor(type), size)}, {.chunkCount = 65535});
  const Bytes second = frame({chunk(BLACK)});
  MemoryStream stream(flicFile({.frames = 2, .width = 4, .height = 2}, {first, second}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(chunkHeaderReads(stream.takeCalls()), 1u);
  EXPECT_EQ(reader.advance(1), 2);
  EXPECT_EQ(chunkHeaderReads(stream.takeCalls()), 1u);
  EXPECT_EQ(reader.advance(1), 1);  // frame 1 walked again: still one pass
  EXPECT_EQ(chunkHeaderReads(stream.takeCalls()), 1u);
}

std::vector<Unfollowable> unfollowableChunks() {
  std::vector<Unfollowable> out;
  const std::uint16_t types[] = {COLOR_256, DELTA_FLC, COLOR_64, DELTA_FLI, BLACK,
                                 BYTE_RUN,  FLI_COPY,  PSTAMP,   99};
  for (std::uint16_t type : types)
    for (std::uint32_t size : {0u, 1u, 5u, 0xFFFFFFF0u, 0xFFFFFF80u})  // last two wrap at 144
      out.push_back({type, size});
  return out;
}

INSTANTIATE_TEST_SUITE_P(TypesAndSizes, UnfollowableChunk, testing::ValuesIn(unfollowableChunks()),
                         [](const testing::TestParamInfo<Unfollowable>& param) {
                           std::ostringstream name;
                           name << "Type" << param.param.type << "Size" << std::hex
                                << param.param.size;
                           return name.str();
                         });

TEST(ChunkWalkBound, ChunkOfSixBytesIsFollowed) {
  // The smallest size that can be followed: a chunk of header only. The walk
  // goes on to the next chunk, which sets the palette.
  const Bytes colour = chunk(COLOR_256, Bytes().u16(1).u8(0).u8(1).rgb(8, 8, 8));
  MemoryStream stream(flicFile({.frames = 1}, {frame({chunk(99, {}, 6), colour})}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(chunkHeaderReads(stream.calls), 2u);
  VornCell cell = 0;
  ASSERT_EQ(reader.getAttribute(320, &cell), 1);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(cell)[0], 8);
}

// A decoder is not told its chunk's size, and the window reads on past the
// chunk's end. A chunk whose fields run on (packets that never finish a row,
// skip words without end, line or row counts beyond the data) must still not
// pull in the rest of the stream: a file of many such small chunks, each
// re-reading everything behind it, would cost time quadratic in its size.
// What one chunk reads stays within its own extent or the first window fill,
// whichever is larger, and one further fill.
struct RunOn {
  const char* name;
  std::uint16_t type;
  Bytes payload;
  std::uint16_t height;  // of the 64-wide image
  std::uint8_t tail;     // the byte of the 64 KiB that follow the file
};

void PrintTo(const RunOn& c, std::ostream* out) { *out << c.name; }

class ChunkThatRunsOn : public testing::TestWithParam<RunOn> {};

std::uint64_t windowBytes(const std::vector<std::string>& calls) {
  // Everything delivered to the window: every read but the file, frame and
  // chunk headers.
  std::uint64_t total = 0;
  for (const std::string& c : calls) {
    if (c.rfind("read(", 0) != 0 || c.rfind("read(128)", 0) == 0 || c.rfind("read(16)", 0) == 0 ||
        c.rfind("read(6)", 0) == 0)
      continue;
    total += std::stoull(c.substr(c.find('=') + 1));
  }
  return total;
}

TEST_P(ChunkThatRunsOn, ReadsLittleMoreThanItsExtent) {
  const RunOn& c = GetParam();
  std::vector<std::uint8_t> file =
      flicFile({.frames = 1, .width = 64, .height = c.height}, {frame({chunk(c.type, c.payload)})});
  file.insert(file.end(), 64 * 1024, c.tail);
  MemoryStream stream(file);
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  const std::uint64_t extent = std::max<std::uint64_t>(c.payload.size(), 4096);
  EXPECT_LE(windowBytes(stream.calls), extent + 4096);
}

Bytes stampHead(std::uint16_t width, std::uint16_t height, std::uint16_t method) {
  return Bytes().u16(height).u16(width).u16(0).u32(0).u16(method);
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, ChunkThatRunsOn,
    testing::Values(
        // Packets of count 0 write nothing, so the row never ends.
        RunOn{.name = "ByteRunCountZeroPackets",
              .type = BYTE_RUN,
              .payload = Bytes().u8(0),
              .height = 4,
              .tail = 0x00},
        // Skip words (0xFFFF: one row down) never reach a packet count.
        RunOn{.name = "DeltaFlcSkipWords",
              .type = DELTA_FLC,
              .payload = Bytes().u16(1),
              .height = 4,
              .tail = 0xFF},
        // 65535 line records of one byte each, most of them past the image.
        RunOn{.name = "DeltaFliLineRecords",
              .type = DELTA_FLI,
              .payload = Bytes().u16(0).u16(65535),
              .height = 4,
              .tail = 0x00},
        // 65535 packets of 256 colours each.
        RunOn{.name = "ColourPackets",
              .type = COLOR_256,
              .payload = Bytes().u16(65535),
              .height = 4,
              .tail = 0x00},
        // 2048 rows of 64 bytes to copy.
        RunOn{
            .name = "CopyRows", .type = FLI_COPY, .payload = Bytes(), .height = 2048, .tail = 0x11},
        RunOn{.name = "StampByteRunCountZeroPackets",
              .type = PSTAMP,
              .payload = stampHead(64, 4, FPS_BRUN).u8(0),
              .height = 4,
              .tail = 0x00},
        RunOn{.name = "StampCopyRows",
              .type = PSTAMP,
              .payload = stampHead(64, 2048, FPS_COPY),
              .height = 4,
              .tail = 0x22}),
    [](const testing::TestParamInfo<RunOn>& param) { return std::string(param.param.name); });

// The corpus's timeout repro files: FLI files whose chunk of size 0 would be
// decoded tens of thousands of times a frame by the size rule alone.
std::vector<fs::path> timeoutRepros() {
  std::vector<fs::path> out;
  for (const corpus::ManifestRow& row : corpus::readManifest()) {
    const std::string file = row.file();
    if (file.rfind("pillow/", 0) != 0) continue;
    if (!row.mentions("timeout") && !row.mentions("chunk_size0")) continue;
    out.push_back(fs::path(corpus::folder()) / file);
  }
  return out;
}

TEST(ChunkWalkBound, TimeoutReprosWalkEachChunkOncePerFrame) {
  const std::vector<fs::path> files = timeoutRepros();
  if (files.empty()) GTEST_SKIP() << "no corpus manifest at " << FLIC_CORPUS_DIR;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(bytes.size(), 128u);
    // Rows are not read here: the walk is what is measured, not the image.
    MemoryStream stream(bytes);
    FlicImageReader reader(&stream);
    ASSERT_EQ(reader.open(0), 1);
    for (int i = 0; i < 3; ++i) reader.advance(1);
    // A chunk takes at least 6 bytes of the file, so a frame can hold no more
    // chunk headers than that; every further pass re-reads one already seen.
    const std::size_t frames = frameHeaderReads(stream.calls);
    const std::size_t passes = chunkHeaderReads(stream.calls);
    EXPECT_LE(passes, frames * (bytes.size() / 6 + 1))
        << passes << " passes in " << frames << " frames";
  }
}

}  // namespace
