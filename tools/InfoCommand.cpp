// flic info: what the module tells of each file, as text or JSON lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "InputFile.h"
#include "JsonLine.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

std::string framesPerSecond(std::uint32_t delayMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1000.0 / delayMs);
  return text;
}

void printJson(const Animation& animation, const std::string& operand) {
  const AnimationInfo& a = animation.info();
  JsonObject line;
  setFileName(line, operand);
  line["format"] = a.format;
  line["width"] = a.width;
  line["height"] = a.height;
  line["frames"] = a.frames;
  line["delay_ms"] = a.delayMs;
  line["fps"] = a.delayMs != 0 ? JsonObject(std::round(100000.0 / a.delayMs) / 100) : JsonObject();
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
  if (a.delayMs != 0)
    std::printf("  delay         %u ms (%s frames per second)\n", a.delayMs,
                framesPerSecond(a.delayMs).c_str());
  else
    std::printf("  delay         0 ms (as fast as possible)\n");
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

int runInfo(const Options& options, const ModuleLoader& module) {
  requireOperands(options, 1, SIZE_MAX, "at least one FILE");
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : options.operands) {
    try {
      Animation animation(module, openInput(path), inputName(path));
      if (options.json) {
        printJson(animation, path);
      } else {
        if (!first) std::fputs("\n", stdout);
        printText(animation);
      }
      first = false;
    } catch (const ToolError& error) {
      std::fflush(stdout);
      std::fprintf(stderr, "flic: %s\n", error.what());
      if (status == kExitOk) status = error.status;
    }
  }
  return status;
}
