// flic info: what the module tells of each file, as text or JSON lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "InputFile.h"
#include "JsonLine.h"
#include "LimitOptions.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

// value with at most two decimals, without trailing zeros: "42.86", "50".
std::string decimal(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", value);
  // The two decimals bound the stripping: "50.00" shrinks to "50." and then "50", while "100.00"
  // keeps the zeros before its point.
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string fraction(std::uint64_t num, std::uint64_t den) {
  return std::to_string(num) + "/" + std::to_string(den);
}

// "3/70 s = 42.86 ms (23.33 = 70/3 frames per second)"
std::string delayText(const FrameDuration& d) {
  // Must come first: the divisions and the remainder below need a nonzero numerator.
  if (d.num == 0) return "0 ms (as fast as possible)";
  std::string text = fraction(d.num, d.den) + " s = " + decimal(d.seconds() * 1000) + " ms (";
  const double rate = static_cast<double>(d.den) / static_cast<double>(d.num);
  // A whole rate is printed as an integer: 1/70 s gives 70. For 3/70 s the remainder is 1, so the
  // rounded rate is followed by the exact fraction.
  if (d.den % d.num == 0)
    text += std::to_string(d.den / d.num);
  else
    text += decimal(rate) + " = " + fraction(d.den, d.num);
  return text + (d.num == d.den ? " frame per second)" : " frames per second)");
}

// Takes the operand as typed for the file name, where printText shows the animation's own path.
void printJson(const Animation& animation, const std::string& operand) {
  const AnimationInfo& a = animation.info();
  JsonObject line;
  setFileName(line, operand);
  line["format"] = a.format;
  line["width"] = a.width;
  line["height"] = a.height;
  line["frames"] = a.frames;
  line["delay_ms"] = a.delayMs;
  const FrameDuration& d = a.duration;
  // The exact pair, for readers to whom the rounded fps below is too coarse.
  line["frame_duration"] = {d.num, d.den};
  // Rounds to two decimals by way of hundredths: 70/3 becomes 2333 and then 23.33. A zero duration
  // has no rate and gets an empty JsonObject.
  line["fps"] =
      d.num != 0
          ? JsonObject(std::round(100.0 * static_cast<double>(d.den) / static_cast<double>(d.num)) /
                       100)
          : JsonObject();
  line["aspect"] = {a.aspectX, a.aspectY};
  line["compression"] = a.compression;
  line["bits"] = a.bits;
  line["stamp"] = a.hasStamp ? JsonObject({a.stampWidth, a.stampHeight}) : JsonObject();
  std::fputs(jsonLine(line).c_str(), stdout);
}

void printText(const Animation& animation) {
  const AnimationInfo& a = animation.info();
  std::printf("%s\n", animation.path().c_str());
  std::printf("  format        %s\n", a.format.c_str());
  std::printf("  size          %u x %u, %u bits per pixel\n", a.width, a.height, a.bits);
  std::printf("  frames        %u\n", a.frames);
  std::printf("  delay         %s\n", delayText(a.duration).c_str());
  // One zero is enough to count as not given, but both numbers are still shown as stored.
  if (a.aspectX != 0 && a.aspectY != 0)
    std::printf("  pixel aspect  %u:%u\n", a.aspectX, a.aspectY);
  else
    std::printf("  pixel aspect  %u:%u (not given)\n", a.aspectX, a.aspectY);
  std::printf("  compression   %s\n", a.compression.c_str());
  if (a.hasStamp)
    std::printf("  stamp         %u x %u\n", a.stampWidth, a.stampHeight);
  else
    std::printf("  stamp         none\n");
}

}  // namespace

// A ToolError in one file does not stop the rest; the status returned is that of the first file
// that failed.
int runInfo(const Options& options, const ModuleLoader& module) {
  requireOperands(options, 1, SIZE_MAX, "at least one FILE");
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : options.operands) {
    try {
      Animation animation(module, openInput(path), inputName(path), decodeLimitsOf(options));
      if (options.json) {
        printJson(animation, path);
      } else {
        // The blank line separates reports. Since first is cleared only after a success, a failed
        // first file does not leave a blank line at the top.
        if (!first) std::fputs("\n", stdout);
        printText(animation);
      }
      first = false;
    } catch (const UsageError&) {
      // Ends the whole run, unlike the errors below: "-" on a terminal, for example, is a mistake
      // in the command itself.
      throw;
    } catch (const ToolError& error) {
      // Pushes out the reports so far, so that the error follows them when both streams go to the
      // same place.
      std::fflush(stdout);
      std::fprintf(stderr, "flic: %s\n", error.what());
      if (status == kExitOk) status = error.status;
    }
  }
  return status;
}
