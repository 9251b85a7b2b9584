#include "Conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostlib/Picture.h"
#include "hostlib/ToolError.h"

void requireImage(const Animation& animation) {
  const AnimationInfo& a = animation.info();
  if (a.width == 0 || a.height == 0)
    throw ToolError(kExitUnreadable, animation.path() + ": the image is empty (" +
                                         std::to_string(a.width) + " x " +
                                         std::to_string(a.height) + " in the file header)");
  if (a.frames == 0)
    throw ToolError(kExitUnreadable, animation.path() + ": the file header gives 0 frames");
}

void requireFrames(const Animation& animation) {
  requireImage(animation);
  if (animation.lastDecodeCut() == HostStream::Cut::beforeFrame)
    throw ToolError(kExitDamaged,
                    animation.path() + ": the file ends before frame 1, nothing written");
  if (!animation.firstFrameDecoded())
    throw ToolError(kExitDamaged,
                    animation.path() + ": frame 1 is damaged; the reader cannot decode it");
}

bool firstFrameCut(const Animation& animation) {
  return animation.frameNumber() == 1 && animation.lastDecodeCut() != HostStream::Cut::none;
}

bool stepOrStop(Animation& animation, Stop& stop) {
  const std::uint32_t due = animation.nextFrameNumber();
  const bool stepped = animation.step();
  const HostStream::Cut cut = animation.lastDecodeCut();
  if (stepped && cut == HostStream::Cut::none) return true;
  stop = stopAt(due, cut);
  return false;
}

void reportShortOutput(const Animation& animation, const Stop& stop, bool frame1Cut,
                       std::uint32_t written, const std::string& output) {
  if (stop.frame != 0) {
    const char* detail =
        stop.cut == HostStream::Cut::none ? "; the reader cannot advance to it" : "";
    throw ToolError(kExitDamaged, animation.path() + ": " + stop.reason + detail + ". " + output +
                                      " holds the " + counted(written, "frame", "frames") +
                                      " before it");
  }
  if (frame1Cut)
    throw ToolError(kExitDamaged, animation.path() + ": the file ends inside frame 1; " + output +
                                      " holds frame 1 as far as the file goes");
}

void fitPicture(Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return;
  std::vector<std::uint8_t> fitted(static_cast<std::size_t>(width) * height, 0);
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
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) * duration.seconds());
  return text;
}

std::string counted(std::uint64_t count, const std::string& singular, const std::string& plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
