// flic info: what the module tells of each file, as text or JSON lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "StandardOutput.h"
#include "convert/Animation.h"
#include "convert/ChunkNames.h"
#include "convert/ChunkStatistics.h"
#include "convert/FileEnd.h"
#include "convert/InputFile.h"
#include "convert/JsonLine.h"
#include "convert/LimitOptions.h"
#include "convert/RunStatus.h"
#include "hostlib/ByteStream.h"
#include "hostlib/GroupedDigits.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/PixelAspect.h"
#include "writers/ToolError.h"

namespace {

// value with at most two decimals, without trailing zeros: "42.86", "50".
std::string decimal(double value) {
  // "%.2f" puts a point in the text, and that point ends the loop below: 50 goes from "50.00" to
  // "50.", and its own zero stays.
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", value);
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
  // Returning here also keeps the division and the remainder below from a zero num.
  if (d.num == 0) return "0 ms (as fast as possible)";
  std::string text = fraction(d.num, d.den) + " s = " + decimal(d.seconds() * 1000) + " ms (";
  const double rate = static_cast<double>(d.den) / static_cast<double>(d.num);
  // A whole rate is printed alone: 1/25 s gives "25", while 3/70 s leaves a remainder and gets
  // both the rounded rate and the exact fraction.
  if (d.den % d.num == 0)
    text += std::to_string(d.den / d.num);
  else
    text += decimal(rate) + " = " + fraction(d.den, d.num);
  return text + (d.num == d.den ? " frame per second)" : " frames per second)");
}

// "FLI" or "FLC": the first word of the module's compression name.
std::string variantOf(const AnimationInfo& a) {
  // Without a space find gives npos and the whole name is taken; an empty name stays empty, which
  // printText checks for.
  return a.compression.substr(0, a.compression.find(' '));
}

// How long all the frames show, once through.
FrameDuration totalDuration(const AnimationInfo& a) {
  // Multiplied as a fraction, not in milliseconds, so nothing is rounded: 63 frames of 3/70 s are
  // 189/70, which is 27/10.
  return reducedDuration(a.duration.num * a.frames, a.duration.den);
}

// "27/10 s = 2.7 s"
std::string totalText(const AnimationInfo& a) {
  const FrameDuration total = totalDuration(a);
  // Zero when the frames have no delay, or when there are no frames.
  if (total.num == 0) return "0 s (as fast as possible)";
  std::string text = decimal(total.seconds()) + " s";
  // The fraction is shown only when it adds something: a total of 60/1 prints as "60 s" alone.
  if (total.den != 1) text = fraction(total.num, total.den) + " s = " + text;
  return text + " for " + std::to_string(a.frames) + (a.frames == 1 ? " frame" : " frames");
}

// "6:5 in the header: pixels 5:6, the picture 4:3 on screen"
std::string aspectText(const AnimationInfo& a) {
  // An empty pixel means the picture is treated as square-pixelled, but not why. The branches
  // below find the reason from the header's own two numbers: a zero, unequal values out of range,
  // or simply equal ones.
  const std::optional<PixelAspect> pixel = pixelAspectOf(a.aspectX, a.aspectY);
  const DisplayAspect screen = displayAspectOf(a.width, a.height, pixel);
  std::string text = std::to_string(a.aspectX) + ":" + std::to_string(a.aspectY);
  if (a.aspectX == 0 || a.aspectY == 0)
    text += " (not given)";
  else if (!pixel && a.aspectX != a.aspectY)
    text += " in the header, beyond 4:1, taken as square";
  else
    text += " in the header";
  text += pixel ? ": pixels " + std::to_string(pixel->x) + ":" + std::to_string(pixel->y)
                : ": square pixels";
  return text + ", the picture " + std::to_string(screen.x) + ":" + std::to_string(screen.y) +
         " on screen";
}

// "14,572 bytes, as its header says", or what the header says instead.
std::string fileSizeText(const Animation& animation) {
  // The order of the tests matters: the header's size may be absent, so it is ruled out before it
  // is dereferenced, and the last line holds only when the file is neither shorter nor longer than
  // stated.
  const SizeFacts size = sizeFactsOf(animation);
  const std::string bytes = groupedDigits(size.file) + (size.file == 1 ? " byte" : " bytes");
  if (!size.header) return bytes + " (its header gives no size)";
  if (size.shorter()) return bytes + "; its header says " + groupedDigits(*size.header);
  if (size.trailing() != 0) return bytes + "; " + size.trailingText();
  return bytes + ", as its header says";
}

// --verbose reads the file whole to walk its chunks.
constexpr std::uint64_t kMostVerboseBytes = std::uint64_t{1} << 30;

// Every byte of the input, read through its stream.
std::vector<std::uint8_t> wholeInput(HostStream& stream, const std::string& name) {
  // Checked before the vector below is allocated, since its size comes straight from the input's
  // length.
  if (stream.endOfFile() > kMostVerboseBytes)
    throw ToolError(kExitUnreadable,
                    name + ": larger than 1 GiB; --verbose reads files up to that size");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.endOfFile()));
  stream.rewind();
  std::size_t at = 0;
  // A stream that cannot be opened or accessed skips the loop, leaves at at 0 and so reaches the
  // same error as a short read.
  if (stream.open(0) != 0 && stream.beginAccess() != 0) {
    while (at < bytes.size()) {
      // At most 1 MiB a call, so the count fits the 32 bits that read takes; a file of 1 GiB needs
      // at least 1024 calls.
      const auto part =
          static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
      const std::uint32_t got = stream.read(bytes.data() + at, part);
      // A read of nothing ends the loop, which would otherwise never finish on a stream that stops
      // early.
      if (got == 0) break;
      // A read may give less than was asked for; the next one goes on from there.
      at += got;
    }
    stream.endAccess();
  }
  // Whatever went wrong above shows as a missing count, so a partly filled buffer is never
  // returned. The stream's own reason is added when it has one.
  if (at != bytes.size()) {
    std::string why = name;
    why += ": cannot read it";
    if (!stream.readError().empty()) why += ": " + stream.readError();
    throw ToolError(kExitUnreadable, why);
  }
  return bytes;
}

// One object for each file. Values the file lacks keep their key with an empty JsonObject, so a
// reader finds the same keys each time; only "chunks" depends on stats.
void printJson(const Animation& animation, const std::string& operand,
               const std::optional<ChunkStatistics>& stats) {
  const AnimationInfo& a = animation.info();
  JsonObject line;
  setFileName(line, operand);
  line["format"] = a.format;
  line["width"] = a.width;
  line["height"] = a.height;
  line["frames"] = a.frames;
  line["delay_ms"] = a.delayMs;
  const FrameDuration& d = a.duration;
  line["frame_duration"] = {d.num, d.den};
  // Rounded to two decimals as a number: 3/70 s gives 100 * 70 / 3 = 2333.33, then 2333, then
  // 23.33. The exact value can be had from frame_duration.
  line["fps"] =
      d.num != 0
          ? JsonObject(std::round(100.0 * static_cast<double>(d.den) / static_cast<double>(d.num)) /
                       100)
          : JsonObject();
  line["aspect"] = {a.aspectX, a.aspectY};
  const std::optional<PixelAspect> pixel = pixelAspectOf(a.aspectX, a.aspectY);
  // The default aspect fills the key when the file has none that is used; displayAspectOf below
  // still gets the optional itself.
  const PixelAspect sample = pixel.value_or(PixelAspect{});
  line["pixel_aspect"] = {sample.x, sample.y};
  const DisplayAspect screen = displayAspectOf(a.width, a.height, pixel);
  line["display_aspect"] = {screen.x, screen.y};
  const FrameDuration total = totalDuration(a);
  line["total_duration"] = {total.num, total.den};
  line["variant"] = variantOf(a);
  line["ring_frame"] = animation.headerWords().ringFlagged;
  const SizeFacts size = sizeFactsOf(animation);
  line["file_size"] = size.file;
  line["header_size"] = size.header ? JsonObject(*size.header) : JsonObject();
  line["compression"] = a.compression;
  line["bits"] = a.bits;
  line["stamp"] = a.hasStamp ? JsonObject({a.stampWidth, a.stampHeight}) : JsonObject();
  if (stats) line["chunks"] = chunksJson(*stats);
  std::fputs(jsonLine(line).c_str(), stdout);
}

// The same facts as printJson, worded for people; the text helpers above explain zero delays, odd
// aspects and sizes that disagree.
void printText(const Animation& animation, const std::optional<ChunkStatistics>& stats) {
  const AnimationInfo& a = animation.info();
  std::printf("%s\n", animation.path().c_str());
  const std::string variant = variantOf(a);
  if (variant.empty())
    std::printf("  format        %s\n", a.format.c_str());
  else
    std::printf("  format        %s (%s)\n", a.format.c_str(), variant.c_str());
  std::printf("  size          %u x %u, %u bits per pixel\n", a.width, a.height, a.bits);
  std::printf("  frames        %u\n", a.frames);
  std::printf("  delay         %s\n", delayText(a.duration).c_str());
  std::printf("  total         %s\n", totalText(a).c_str());
  if (animation.headerWords().ringFlagged)
    std::printf("  ring frame    yes, after frame %u\n", a.frames);
  else
    std::printf("  ring frame    none\n");
  std::printf("  pixel aspect  %s\n", aspectText(a).c_str());
  std::printf("  file size     %s\n", fileSizeText(animation).c_str());
  std::printf("  compression   %s\n", a.compression.c_str());
  if (a.hasStamp)
    std::printf("  stamp         %u x %u\n", a.stampWidth, a.stampHeight);
  else
    std::printf("  stamp         none\n");
  if (stats) printChunks(*stats);
}

}  // namespace

// Handles each operand on its own: a ToolError is printed and the loop goes on, so one unreadable
// file does not hide the others. The result is the worst status met.
int runInfo(const InfoOptions& options, const ModuleLoader& module) {
  requireOperands(options, 1, SIZE_MAX, "at least one FILE");
  int status = kExitOk;
  bool first = true;
  for (const std::string& path : options.operands) {
    try {
      std::unique_ptr<HostStream> stream = openInput(path, module);
      std::optional<ChunkStatistics> stats;
      if (options.verbose) {
        // Shared, because the ByteStream below goes on using the bytes after this block ends.
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(wholeInput(*stream, inputName(path)));
        stats = chunkStatisticsOf(repair::scanFlic(*bytes), bytes->size());
        // Replaces the opened input, so the module plays the very bytes the scan counted instead
        // of reading the file a second time.
        stream = std::make_unique<ByteStream>(bytes);
      }
      // The animation takes the stream over; it is empty here afterwards.
      Animation animation(module, std::move(stream), inputName(path), decodeLimitsOf(options));
      if (options.json) {
        printJson(animation, path, stats);
      } else {
        // A blank line goes between files, not before the first. Since first is cleared only after
        // a file has printed, failed files at the start leave no gap.
        if (!first) std::fputs("\n", stdout);
        printText(animation, stats);
      }
      first = false;
      flushStandardOutput();
    } catch (const UsageError&) {
      // Wrong usage concerns the whole run, so it leaves the loop instead of counting against one
      // file.
      throw;
    } catch (const ToolError& error) {
      // Sends out lines already printed for this file before the error, so the two streams keep
      // their order on a shared terminal.
      flushStandardOutput();
      std::fprintf(stderr, "flic: %s\n", error.what());
      status = worstStatus(status, error.status);
    }
  }
  return status;
}
