/*
 * Holds the steps a conversion goes through around its writer: checks before the first frame, the
 * walk from frame to frame and the report at the end. The checks throw before there is any output,
 * while reportShortOutput is for one already completed, so a short output is kept and still ends
 * in an error. The stop that stepOrStop fills in is what reportShortOutput later puts into words.
 */
#include "Conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostlib/Picture.h"

void requireImage(const Animation& animation) {
  // Only the two reasons tested below are refused here; others, such as a damaged frame, pass and
  // are left to requireFrames.
  const PlaybackStatus why = animation.playable();
  if (why.reason == PlaybackReason::emptyImage || why.reason == PlaybackReason::noFrames)
    animation.fail(why);
}

void requireFrames(const Animation& animation) {
  requireImage(animation);
  const PlaybackStatus why = animation.playable();
  if (why.ok()) return;
  const char* consequence = why.reason == PlaybackReason::frameDamaged
                                ? "; the reader cannot decode it"
                                : ", nothing written";
  throw ToolError(kExitDamaged, animation.message(why) + consequence);
}

bool firstFrameCut(const Animation& animation) { return animation.firstFrameCut(); }

bool stepOrStop(Animation& animation, PlaybackStatus& stop) {
  if (animation.step()) return true;
  // stop is written only on this path, so the caller's value stays as it was while steps succeed.
  stop = animation.stopped();
  return false;
}

void reportShortOutput(const Animation& animation, const PlaybackStatus& stop, bool frame1Cut,
                       std::uint32_t written, const std::string& output) {
  // A stop at a cut frame 1 is left to the second message, as the output does hold that frame in
  // part.
  if (!stop.ok() && !(frame1Cut && stop.frame == 1)) {
    const char* detail =
        stop.reason == PlaybackReason::frameDamaged ? "; the reader cannot advance to it" : "";
    throw ToolError(kExitDamaged, animation.message(stop) + detail + ". " + output + " holds the " +
                                      counted(written, "frame", "frames") + " before it");
  }
  if (frame1Cut)
    throw ToolError(kExitDamaged, animation.message(animation.firstFrame()) + "; " + output +
                                      " holds frame 1 as far as the file goes");
}

void fitPicture(Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return;
  std::vector<std::uint8_t> fitted(static_cast<std::size_t>(width) * height, 0);
  // Only the top left part common to both sizes is copied: 100 x 80 fitted to 80 x 100 copies 80
  // columns of 80 rows, and the 20 rows below stay index 0.
  const std::uint32_t columns = std::min(width, picture.width);
  const std::uint32_t rows = std::min(height, picture.height);
  for (std::uint32_t y = 0; y < rows; ++y)
    std::memcpy(fitted.data() + static_cast<std::size_t>(y) * width, picture.row(y), columns);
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

std::string playingTime(std::uint64_t frames, const FrameDuration& duration) {
  char text[48];
  // For example, 36 frames of 1/14 s last 2.571 s and print as 2.57 s.
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) * duration.seconds());
  return text;
}

std::string counted(std::uint64_t count, const std::string& singular, const std::string& plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
