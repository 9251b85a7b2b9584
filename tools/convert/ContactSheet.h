// A contact sheet: frames in a grid of cells, each scaled and labelled with
// its frame number under it, as an RGB PNG. The sheet is drawn and written
// one row of cells at a time, so memory stays at one band however many
// frames there are. Cells left when an animation ends early stay empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/PixelAspect.h"
#include "writers/OutputFile.h"
#include "writers/PngEncoder.h"

struct Picture;

struct SheetLayout {
  std::uint32_t cells = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t cellWidth = 0;  // the scaled frame
  std::uint32_t cellHeight = 0;
  std::uint32_t fontScale = 1;
  std::uint32_t labelHeight = 0;
  std::uint32_t gap = 0;
  std::uint32_t width = 0;  // the whole sheet
  std::uint32_t height = 0;

  // columns 0 picks a grid that comes out roughly square. A cell has the
  // frame's shape on screen: the axis of the pixel's longer side is
  // stretched by the pixel aspect, then both are scaled.
  static SheetLayout plan(std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t cells,
                          std::uint32_t columns, double scale,
                          const std::optional<PixelAspect>& pixel = std::nullopt);
  std::uint32_t bandHeight() const { return gap + cellHeight + labelHeight; }
  std::uint32_t cellLeft(std::uint32_t column) const { return gap + column * (cellWidth + gap); }
};

class ContactSheet {
 public:
  ContactSheet(const std::string& path, std::uint32_t frameWidth, std::uint32_t frameHeight,
               const SheetLayout& layout);

  // The next cell: the picture scaled into it and the label under it.
  void add(const Picture& picture, const std::string& label);
  // Writes what is left (empty cells for frames that never came) and
  // makes the file appear.
  void finish();

 private:
  void clearBand();
  void writeBand();

  SheetLayout grid;
  std::uint32_t sourceWidth;
  std::uint32_t sourceHeight;
  OutputFile output;
  std::unique_ptr<PngEncoder> encoder;
  std::vector<std::uint8_t> band;  // RGB rows of the current row of cells
  std::vector<std::uint8_t> frameRgb;
  std::uint32_t added = 0;
  std::uint32_t bandsWritten = 0;
};
