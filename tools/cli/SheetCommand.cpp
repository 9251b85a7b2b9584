// flic sheet: a contact sheet of the frames of a FLIC file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "convert/Animation.h"
#include "convert/ContactSheet.h"
#include "convert/Conversion.h"
#include "convert/InputFile.h"
#include "convert/LimitOptions.h"
#include "convert/OutputPolicy.h"
#include "convert/Progress.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/Picture.h"
#include "hostlib/PixelAspect.h"
#include "writers/OutputName.h"
#include "writers/ToolError.h"

namespace {

constexpr double kDefaultCellWidth = 200.0;

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // tolower is undefined for negative values, so each character goes in as unsigned char; ".PNG"
  // passes too.
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".png";
}

}  // namespace

int runSheet(const SheetOptions& options, const ModuleLoader& module) {
  requireOperands(options, 2, 2, "FILE and OUT.png");
  const std::string input = inputName(options.operands[0]);  // for messages
  const std::string& out = options.operands[1];
  if (out != "-" && !endsWithPng(out))
    throw UsageError("a contact sheet is a .png, not '" + out + "'");
  if (out == "-" && isatty(STDOUT_FILENO) != 0)
    throw UsageError("will not write a PNG to a terminal; redirect standard output");
  // Settled before the input is opened, so a refused output costs no decoding.
  if (const std::optional<int> skipped = skippedStatus(
          mayWrite(out, false, {options.operands[0]}, options.overwrite, options.quiet)))
    return *skipped;

  Animation animation(module, openInput(options.operands[0], module), input,
                      decodeLimitsOf(options));
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  const std::uint32_t every = options.every.value_or(1);
  // Rounded up, as frame 1 always gets a cell: 10 frames with every at 3 give (10 + 2) / 3 = 4
  // cells, for frames 1, 4, 7 and 10. every must not be 0.
  const std::uint32_t cells = (about.frames + every - 1) / every;
  const std::optional<PixelAspect> pixel = pixelAspectOf(about.aspectX, about.aspectY);
  // Only pixels wider than tall stretch the width. At 2:1 a picture 320 across counts as 640, so
  // the default scale is 200 / 640 = 0.3125; one under 200 keeps scale 1.
  const double across = pixel && pixel->x > pixel->y ? static_cast<double>(pixel->x) / pixel->y : 1;
  const double scale = options.scale.value_or(
      std::min(1.0, kDefaultCellWidth / (static_cast<double>(about.width) * across)));
  const SheetLayout layout = SheetLayout::plan(about.width, about.height, cells,
                                               options.columns.value_or(0), scale, pixel);
  ContactSheet sheet(out, about.width, about.height, layout);

  // A frame 1 cut short is all the file holds: it alone is drawn.
  const bool frame1Cut = firstFrameCut(animation);
  const std::uint32_t frames = frame1Cut ? 1 : about.frames;
  // Frame 1 is there without a step, so there is one step fewer than frames.
  animation.expectSteps(frames - 1);
  Progress progress(input, frames, !options.quiet);
  Picture picture;
  std::uint32_t drawn = 0;
  PlaybackStatus stop;
  for (std::uint32_t i = 1; i <= frames; ++i) {
    // A stop ends the loop but not the command: the cells drawn so far still make a sheet, and
    // stop carries the reason to reportShortOutput.
    if (i > 1 && !stepOrStop(animation, stop)) break;
    // Frames between the drawn ones are still stepped through, but not read.
    if ((i - 1) % every == 0) {
      animation.read(picture);
      sheet.add(picture, std::to_string(animation.frameNumber()));
      ++drawn;
    }
    progress.update(i);
  }
  progress.finish();
  warnAboutStrayCalls(animation);
  // Finished before any shortfall is reported, so that report speaks of a sheet already completed.
  sheet.finish();
  reportShortOutput(animation, stop, frame1Cut, drawn, outputHoldingName(out));
  if (!options.quiet)
    std::fprintf(stderr, "flic: %s: contact sheet of %s (%u x %u) written to %s\n", input.c_str(),
                 counted(drawn, "frame", "frames").c_str(), layout.width, layout.height,
                 outputName(out).c_str());
  return kExitOk;
}
