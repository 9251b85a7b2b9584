// The packed colour table against the plain per-pixel lookup, for counts
// on both sides of its eight-pixel steps, and that it writes nothing past
// the last triple.
#include "hostlib/ColourTable.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(ColourTable, ConvertsLikeThePaletteLookup) {
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  ColourTable table;
  table.load(palette);
  std::vector<std::uint8_t> indices(40);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>(255 - i * 13);
  for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
    std::vector<std::uint8_t> out(3 * count + 8, 0xEE);
    table.convert(indices.data(), count, out.data());
    for (std::size_t x = 0; x < count; ++x)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(out[3 * x + c], palette[3 * indices[x] + c]) << count << " pixels, pixel " << x;
    for (std::size_t i = 3 * count; i < out.size(); ++i)
      ASSERT_EQ(out[i], 0xEE) << count << " pixels: byte " << i << " written";
  }
}

// Each pixel widened factor times, as a video scaled by nearest neighbour
// needs it, and again nothing written past the last triple.
TEST(ColourTable, ScaledRowsRepeatEachColourAndStopAtTheirEnd) {
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(i * 29 + 5);
  ColourTable table;
  table.load(palette);
  std::vector<std::uint8_t> indices(40);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>(i * 71 + 3);
  for (const std::size_t count : {0u, 1u, 2u, 7u, 9u, 40u})
    for (const std::uint32_t factor : {1u, 2u, 3u, 4u, 16u}) {
      const std::size_t bytes = 3 * count * factor;
      std::vector<std::uint8_t> out(bytes + 8, 0xEE);
      table.convertScaled(indices.data(), count, factor, out.data());
      for (std::size_t x = 0; x < count * factor; ++x)
        for (std::size_t c = 0; c < 3; ++c)
          ASSERT_EQ(out[3 * x + c], palette[3 * indices[x / factor] + c])
              << count << " pixels x " << factor << ", pixel " << x;
      for (std::size_t i = bytes; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << count << " pixels x " << factor << ": byte " << i << " written";
    }
}
