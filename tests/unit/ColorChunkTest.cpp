// COLOR_256 and COLOR_64: which palette entries a chunk writes, the six-bit
// shift, entries named past 255, and packets the data cannot supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "decode/ChunkTypes.h"
#include "decode/ColorChunk.h"
#include "host/VornAttributeTags.h"
#include "support/ChunkPayloads.h"

namespace {

// 256 entries of three bytes.
constexpr std::uint32_t kPaletteBytes = 768;

// Makes count colours whose byte i is 5i + seed modulo 256: colours(1, 3) is 3, 8, 13. As 5 and
// 256 share no factor, 256 bytes pass before the pattern repeats, so colours stored at a wrong
// offset show up.
std::vector<std::uint8_t> colours(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> out(count * 3);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>((i * 5 + seed) & 0xFF);
  return out;
}

// The expected result for COLOR_64. The cast drops the two top bits after the shift: 65 x 4 = 260
// becomes 4. The argument is a copy, so the caller's colours stay as they were.
std::vector<std::uint8_t> shifted(std::vector<std::uint8_t> components) {
  for (std::uint8_t& c : components) c = static_cast<std::uint8_t>(c << 2);
  return components;
}

// Palette entries from `first` on, as writes into a one-row picture.
Write entries(std::uint32_t first, std::vector<std::uint8_t> rgb) {
  // Three bytes per entry: entry 10 starts at byte 30 of row 0.
  return Write{0, 3 * first, std::move(rgb)};
}

// For data that is cut short, where the test leaves open how far the reading position moved.
constexpr std::size_t kAnyConsumed = SIZE_MAX;

// A full table with components above 63 too, so the 64-level case also meets bits that the shift
// has to drop.
const std::vector<std::uint8_t> kAll = colours(256, 1);
const std::vector<std::uint8_t> kSix = {63, 32, 65, 0, 255, 1};

struct ColorCase {
  const char* label;
  bool sixBit;
  Bytes payload;
  std::size_t streamEndsAt;  // the data ends here (SIZE_MAX: the payload's end)
  // The bytes expected to change; the rest of the palette must keep its fill.
  std::vector<Write> writes;
  // Bytes taken from the start of the payload: 2 for the packet count, then 2 + 3n for each packet
  // of n colours.
  std::size_t consumed;
  friend std::ostream& operator<<(std::ostream& os, const ColorCase& c) { return os << c.label; }
};

class ColorChunk : public ::testing::TestWithParam<ColorCase> {};

// Decodes one payload into a palette treated as a picture of one row, 768 bytes wide. That lets
// the picture helpers build the expected bytes and watch the memory around the table.
TEST_P(ColorChunk, WritesTheEntriesItsPacketsName) {
  const ColorCase& c = GetParam();
  Bytes data = c.payload;
  // The decoder is given no length, so these bytes are within its reach; reading on into them
  // would show in the consumed count.
  data.repeat(0x33, 16);  // what follows the chunk in the file
  // Cut after the extra bytes were added, so that they go too and the data really ends inside the
  // chunk.
  if (c.streamEndsAt != SIZE_MAX) data.resize(c.streamEndsAt);
  WindowOver w(data, 20);
  // Filled with 0x77 so that an entry written without being named by a packet differs from the
  // expected picture.
  GuardedPicture palette(kPaletteBytes, 1, 0x77);
  decodeColorChunk(w.in, palette.raster().pixels, c.sixBit);
  EXPECT_EQ(palette.pixels(),
            withWrites(GuardedPicture(kPaletteBytes, 1, 0x77).pixels(), kPaletteBytes, c.writes));
  EXPECT_TRUE(palette.guardsIntact());
  if (c.consumed != kAnyConsumed) {
    EXPECT_EQ(w.consumed(), c.consumed);
  }
}

// A count byte of 0 means 256, so a full table takes 2 + 2 + 768 = 772 bytes. Skips add up: 10
// skipped and 2 written lead to 12, and 5 more to 17. From 250, ten colours store six, yet all 2 +
// 2 + 30 = 34 bytes are consumed, which keeps the next packet aligned. A cut at 12 follows one
// 5-byte packet and leaves the second its header and one of its two colours, of which none is
// stored. A cut at 8 leaves just the skip byte of the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorChunk,
    ::testing::Values(ColorCase{.label = "countZeroIs256Colours",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(0, kAll)}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(0, kAll)},
                                .consumed = 772},
                      ColorCase{.label = "countZeroIs256ColoursOf64",
                                .sixBit = true,
                                .payload = colorPayload({colorPacket(0, kAll)}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(0, shifted(kAll))},
                                .consumed = 772},
                      ColorCase{.label = "skipsCountFromTheEndOfThePreviousPacket",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(10, colours(2, 7)),
                                                         colorPacket(5, colours(1, 9))}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(10, colours(2, 7)), entries(17, colours(1, 9))},
                                .consumed = 15},
                      ColorCase{.label = "noPackets",
                                .sixBit = false,
                                .payload = Bytes().u16(0).append(colorPacket(0, colours(1, 3))),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {},
                                .consumed = 2},
                      // 63 -> 252, 32 -> 128; 65 keeps its low six bits: 4.
                      ColorCase{.label = "sixBitComponentsShiftedWithinEightBits",
                                .sixBit = true,
                                .payload = colorPayload({colorPacket(3, kSix)}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(3, {252, 128, 4, 0, 252, 4})},
                                .consumed = 10},
                      ColorCase{.label = "eightBitComponentsStoredUnchanged",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(3, kSix)}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(3, kSix)},
                                .consumed = 10},
                      // Colours named past entry 255 are consumed and dropped.
                      ColorCase{.label = "packetRunningPastEntry255",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(250, colours(10, 4))}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(250, colours(6, 4))},
                                .consumed = 34},
                      ColorCase{.label = "packetsStartingPastEntry255",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(255, colours(1, 2)),
                                                         colorPacket(0, colours(1, 8)),
                                                         colorPacket(0, colours(256, 6)),
                                                         colorPacket(200, colours(2, 5))}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(255, colours(1, 2))},
                                .consumed = 2 + 5 + 5 + 770 + 8},
                      ColorCase{.label = "skipsAloneRunPastTheEnd",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(255, colours(1, 2)),
                                                         colorPacket(255, colours(1, 3))}),
                                .streamEndsAt = SIZE_MAX,
                                .writes = {entries(255, colours(1, 2))},
                                .consumed = 12},
                      // A packet is taken whole or not at all; what came before stays.
                      ColorCase{.label = "packetCutShortByTheData",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(0, colours(1, 2)),
                                                         colorPacket(0, colours(2, 3))}),
                                .streamEndsAt = 12,
                                .writes = {entries(0, colours(1, 2))},
                                .consumed = kAnyConsumed},
                      ColorCase{.label = "packetHeaderCutShortByTheData",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(4, colours(1, 2)),
                                                         colorPacket(0, colours(2, 3))}),
                                .streamEndsAt = 8,
                                .writes = {entries(4, colours(1, 2))},
                                .consumed = kAnyConsumed},
                      ColorCase{.label = "packetCountCutShort",
                                .sixBit = false,
                                .payload = colorPayload({colorPacket(0, colours(1, 2))}),
                                .streamEndsAt = 1,
                                .writes = {},
                                .consumed = kAnyConsumed}),
    [](const auto& param) { return std::string(param.param.label); });

// Through the reader: the running index starts afresh in every chunk, the
// palette carries over from frame to frame, and colour chunks leave the
// image alone.
TEST(ColorChunkInReader, EntriesCarryOverAndEachChunkCountsFromEntryZero) {
  // The first frame paints one line of 9s and one of 8s, then sets entry 5 twice. Had the index
  // run on from the first colour chunk, the second would have landed on entry 5 + 1 + 5 = 11.
  const std::vector<Bytes> frames = {
      frame({chunk(BYTE_RUN, brunLine({brunRun(4, 9)}).append(brunLine({brunRun(4, 8)}))),
             chunk(COLOR_256, colorPayload({colorPacket(5, {10, 20, 30})})),
             chunk(COLOR_256, colorPayload({colorPacket(5, {40, 50, 60})}))}),
      frame({chunk(COLOR_64, colorPayload({colorPacket(0, {1, 2, 3})}))})};
  // Both chunk types are expected to work in both variants of the file.
  for (std::uint16_t magic : {FLI_MAGIC, FLC_MAGIC}) {
    SCOPED_TRACE(magic);
    OpenReader r(flicFile({.magic = magic, .frames = 2}, frames));
    ASSERT_EQ(r.opened, 1);
    const auto* palette = reinterpret_cast<const std::uint8_t*>(r.attribute(ColorMap));
    ASSERT_EQ(r.answer, 1);
    // Entries that no chunk has set are expected to be 0 after opening.
    std::vector<std::uint8_t> expected(kPaletteBytes, 0);
    const std::uint8_t second[] = {40, 50, 60};  // the second chunk wins entry 5
    // Entry 5 starts at byte 5 x 3 = 15.
    std::copy(second, second + 3, expected.begin() + 15);
    EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + kPaletteBytes), expected);

    EXPECT_EQ(r.reader.advance(1), 2);
    // COLOR_64 components are shifted left by two: 1, 2, 3 become 4, 8, 12.
    const std::uint8_t first[] = {4, 8, 12};
    std::copy(first, first + 3, expected.begin());
    // Read through the pointer obtained before the advance. Entry 5 from the first frame is still
    // in expected, so a palette cleared between frames would fail.
    EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + kPaletteBytes), expected);
    // The second frame has no image chunk, so the pixels of the first must still be there.
    EXPECT_EQ(r.rows(2, 4), (std::vector<std::uint8_t>{9, 9, 9, 9, 8, 8, 8, 8}));
  }
}

}  // namespace
