// flic sheet: frames laid out in a grid of cells, in order, each with a
// label under it; found in the sheet by searching for each frame's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "E2eFixtures.h"

namespace {

struct Place {
  std::uint32_t x;
  std::uint32_t y;
};

// The frame's RGB enlarged to toWidth x toHeight, each pixel taken from the
// source pixel it falls in.
std::vector<std::uint8_t> magnify(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t toWidth,
                                  std::uint32_t toHeight) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < toHeight; ++y)
    for (std::uint32_t x = 0; x < toWidth; ++x)
      for (std::uint32_t c = 0; c < 3; ++c)
        out.push_back(rgb[((y * height / toHeight) * width + x * width / toWidth) * 3 + c]);
  return out;
}

bool blockAt(const PngImage& sheet, const std::vector<std::uint8_t>& block, std::uint32_t width,
             std::uint32_t height, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = 0; row < height; ++row)
    if (std::memcmp(sheet.rgb.data() + ((y + row) * sheet.width + x) * 3,
                    block.data() + row * width * 3, width * 3) != 0)
      return false;
  return true;
}

// Every place where block appears in the sheet.
std::vector<Place> find(const PngImage& sheet, const std::vector<std::uint8_t>& block,
                        std::uint32_t width, std::uint32_t height) {
  std::vector<Place> places;
  for (std::uint32_t y = 0; y + height <= sheet.height; ++y)
    for (std::uint32_t x = 0; x + width <= sheet.width; ++x)
      if (blockAt(sheet, block, width, height, x, y)) places.push_back({x, y});
  return places;
}

// The pixels of a strip of the sheet, as one vector.
std::vector<std::uint8_t> strip(const PngImage& sheet, std::uint32_t x, std::uint32_t y,
                                std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t row = y; row < y + height && row < sheet.height; ++row)
    out.insert(out.end(), sheet.rgb.begin() + (row * sheet.width + x) * 3,
               sheet.rgb.begin() + (row * sheet.width + x + width) * 3);
  return out;
}

}  // namespace

TEST_F(SampleTest, SheetPlacesEveryNthFrameInOrderWithALabel) {
  const Sample& s = sampleNamed("anim.flc");  // frames 1, 3, 5 all differ
  const RunResult r = runFlic({"sheet", "-q", "--columns", "2", "--every", "2", "--scale", "2",
                               input("anim.flc"), out / "sheet.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PngImage sheet = readPng(out / "sheet.png");
  EXPECT_EQ(sheet.colourType, 2);  // RGB
  // anim.flc's header gives 6:5, so its pixels are 5 wide to 6 tall: a
  // cell is twice as wide and 2 x 6/5 as tall (28.8, rounded).
  const std::uint32_t w = 2 * s.width;
  const std::uint32_t h = static_cast<std::uint32_t>(std::lround(2.0 * s.height * 6 / 5));
  std::vector<Place> cells;
  for (const std::uint32_t frame : {1u, 3u, 5u}) {
    const std::vector<Place> at = find(sheet, magnify(s.rgb(frame), s.width, s.height, w, h), w, h);
    ASSERT_EQ(at.size(), 1u) << "frame " << frame;
    cells.push_back(at[0]);
  }
  // Two columns: 1 and 3 side by side, 5 below 1.
  EXPECT_EQ(cells[0].y, cells[1].y);
  EXPECT_LT(cells[0].x + w, cells[1].x);
  EXPECT_EQ(cells[2].x, cells[0].x);
  EXPECT_LT(cells[0].y + h, cells[2].y);
  // Frame 6, which shows a picture of its own, is left out.
  EXPECT_TRUE(find(sheet, magnify(s.rgb(6), s.width, s.height, w, h), w, h).empty());
  // Under each cell a label of its own: three different strips, none blank.
  std::set<std::vector<std::uint8_t>> labels;
  for (const Place& p : cells) {
    const std::vector<std::uint8_t> label = strip(sheet, p.x, p.y + h, w, cells[2].y - p.y - h);
    EXPECT_NE(std::set<std::uint8_t>(label.begin(), label.end()).size(), 1u) << "a blank label";
    labels.insert(label);
  }
  EXPECT_EQ(labels.size(), 3u);
  // The sheet is two cells wide and two high, not more.
  EXPECT_LT(sheet.width, 3 * w);
  EXPECT_GE(sheet.width, 2 * w);
  EXPECT_LT(sheet.height, 2 * (cells[2].y - cells[0].y) + h);
}

TEST_F(SampleTest, SheetOfADamagedFileKeepsTheFramesBefore) {
  const Sample& s = sampleNamed("damaged.flc");
  const RunResult r =
      runFlic({"sheet", "--columns", "4", "--scale", "1", input("damaged.flc"), out / "sheet.png"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("frame 3 is damaged"), std::string::npos) << r.err;
  const PngImage sheet = readPng(out / "sheet.png");
  for (const std::uint32_t frame : {1u, 2u})
    EXPECT_EQ(find(sheet, s.rgb(frame), s.width, s.height).size(), 1u) << "frame " << frame;
}

TEST_F(SampleTest, SheetScaleBelowOneShrinksTheCells) {
  const RunResult small =
      runFlic({"sheet", "-q", "--scale", "0.5", input("anim.flc"), out / "small.png"});
  ASSERT_EQ(small.status, 0) << small.err;
  const RunResult large =
      runFlic({"sheet", "-q", "--scale", "1", input("anim.flc"), out / "large.png"});
  ASSERT_EQ(large.status, 0) << large.err;
  EXPECT_LT(readPng(out / "small.png").width, readPng(out / "large.png").width);
  EXPECT_LT(readPng(out / "small.png").height, readPng(out / "large.png").height);
}
