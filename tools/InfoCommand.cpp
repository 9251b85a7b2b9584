// flic info: what the module tells of each file, as text or JSON lines.
#include <cstdio>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string framesPerSecond(std::uint32_t delayMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1000.0 / delayMs);
  return text;
}

void printJson(const Animation& animation) {
  const AnimationInfo& a = animation.info();
  std::string line = "{\"file\":" + jsonString(animation.path());
  line += ",\"format\":" + jsonString(a.format);
  line += ",\"width\":" + std::to_string(a.width);
  line += ",\"height\":" + std::to_string(a.height);
  line += ",\"frames\":" + std::to_string(a.frames);
  line += ",\"delay_ms\":" + std::to_string(a.delayMs);
  line += ",\"fps\":" + (a.delayMs != 0 ? framesPerSecond(a.delayMs) : std::string("null"));
  line += ",\"aspect\":[" + std::to_string(a.aspectX) + "," + std::to_string(a.aspectY) + "]";
  line += ",\"compression\":" + jsonString(a.compression);
  line += ",\"bits\":" + std::to_string(a.bits);
  line += ",\"stamp\":";
  line += a.hasStamp
              ? "[" + std::to_string(a.stampWidth) + "," + std::to_string(a.stampHeight) + "]"
              : std::string("null");
  line += "}\n";
  std::fputs(line.c_str(), stdout);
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
  if (options.operands.empty()) throw UsageError("info needs at least one FILE");
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : options.operands) {
    try {
      Animation animation(module, path);
      if (options.json) {
        printJson(animation);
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
