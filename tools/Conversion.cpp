/*
 * Checks before frames are used, resizing of a picture, and wording for trouble met on the way.
 * Files that cannot give frames are refused by exception, whereas stray stream calls only produce
 * a warning.
 */
#include "Conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostlib/Picture.h"
#include "hostlib/ToolError.h"

void requireFrames(const Animation& animation) {
  const AnimationInfo& a = animation.info();
  if (a.width == 0 || a.height == 0)
    throw ToolError(kExitUnreadable, animation.path() + ": the image is empty (" +
                                         std::to_string(a.width) + " x " +
                                         std::to_string(a.height) + " in the file header)");
  // The header is judged before the decoded frame, so an empty file gets the unreadable status and
  // only a bad frame 1 the damaged one.
  if (a.frames == 0)
    throw ToolError(kExitUnreadable, animation.path() + ": the file header gives 0 frames");
  if (!animation.firstFrameDecoded())
    throw ToolError(kExitDamaged,
                    animation.path() + ": frame 1 is damaged; the reader cannot decode it");
}

// Fitting a 4 x 3 picture to 6 x 2 copies 4 indices into each of 2 rows; the last 2 columns stay
// 0.
void fitPicture(Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return;
  std::vector<std::uint8_t> fitted(static_cast<std::size_t>(width) * height, 0);
  const std::uint32_t columns = std::min(width, picture.width);
  const std::uint32_t rows = std::min(height, picture.height);
  for (std::uint32_t y = 0; y < rows; ++y)
    std::memcpy(fitted.data() + static_cast<std::size_t>(y) * width, picture.row(y), columns);
  // The size changes only after the copying, which reads rows of the old picture.
  picture.indices.swap(fitted);
  picture.width = width;
  picture.height = height;
}

void warnAboutStrayCalls(const Animation& animation) {
  const std::uint32_t calls = animation.strayStreamCalls();
  if (calls != 0)
    std::fprintf(stderr,
                 "flic: warning: %s: the reader module read or sought the file %u time%s "
                 "outside beginAccess/endAccess\n",
                 animation.path().c_str(), calls, calls == 1 ? "" : "s");
}

std::string damagedMessage(const Animation& animation, std::uint32_t frame, std::uint32_t written,
                           const std::string& output) {
  // The frame number and written count are separate because skipped frames make them differ.
  return animation.path() + ": frame " + std::to_string(frame) +
         " is damaged; the reader cannot advance to it. " + output + " holds the " +
         std::to_string(written) + " frame" + (written == 1 ? "" : "s") + " before it";
}
