// flic convert: frames of a FLIC file to GIF, PNG or raw RGB.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "Conversion.h"
#include "GifWriter.h"
#include "InputFile.h"
#include "PngWriter.h"
#include "Progress.h"
#include "RgbWriter.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/Picture.h"
#include "hostlib/ToolError.h"

namespace {

enum class Format { gif, png, rgb };

struct FormatName {
  const char* name;  // as --format and the extension give it
  Format format;
  const char* what;  // for messages
};

constexpr FormatName kFormats[] = {
    {"gif", Format::gif, "a GIF"},
    {"png", Format::png, "a PNG"},
    {"rgb", Format::rgb, "raw RGB"},
};

const FormatName* findFormat(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FormatName& format : kFormats)
    if (name == format.name) return &format;
  return nullptr;
}

std::string formatList() {
  std::string list;
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    list += std::string(i == 0                         ? ""
                        : i + 1 == std::size(kFormats) ? " or "
                                                       : ", ") +
            kFormats[i].name;
  return list;
}

// --format when given, else OUT's extension; standard output is raw RGB
// unless --format says otherwise.
const FormatName& formatOf(const std::string& out, const std::string& asked) {
  if (!asked.empty()) {
    const FormatName* format = findFormat(asked);
    if (format == nullptr)
      throw UsageError("--format " + asked + ": the formats are " + formatList());
    return *format;
  }
  if (out == "-") return *findFormat("rgb");
  const std::size_t dot = out.rfind('.');
  const std::size_t slash = out.rfind('/');
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = out.substr(dot + 1);
  const FormatName* format = findFormat(extension);
  if (format == nullptr)
    throw UsageError("cannot tell the output format of '" + out +
                     "': use .gif, .png or .rgb, or give --format");
  return *format;
}

}  // namespace

int runConvert(const Options& options, const ModuleLoader& module) {
  requireOperands(options, 2, 2, "FILE and OUT");
  const std::string input = inputName(options.operands[0]);  // for messages
  const std::string& out = options.operands[1];
  const FormatName& named = formatOf(out, options.format);
  const Format format = named.format;
  const bool pattern = format == Format::png && out != "-" && PngWriter::isPattern(out);
  const bool singlePng = format == Format::png && !pattern;
  if (options.frame && !singlePng)
    throw UsageError("--frame picks the frame of a single .png; use --frames for " + out);
  if (options.frames && singlePng)
    throw UsageError(
        "--frames needs an output of many frames; give the .png a %d field, "
        "e.g. frames/%04d.png");
  if (options.compression && format != Format::png)
    throw UsageError("--compression sets the zlib level of PNG output, not of " +
                     std::string(named.what));
  if (out == "-" && isatty(STDOUT_FILENO) != 0)
    throw UsageError("will not write " + std::string(named.what) +
                     " to a terminal; redirect standard output");

  Animation animation(module, openInput(options.operands[0]), input);
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  if (options.stamp) {
    if (!about.hasStamp) throw ToolError(kExitUnreadable, input + " has no postage stamp");
    animation.selectStamp();
  }
  const std::uint32_t target = options.frame.value_or(1);
  if (singlePng && target > about.frames)
    throw UsageError("--frame " + std::to_string(target) + ": " + input + " has " +
                     std::to_string(about.frames) + " frame" + (about.frames == 1 ? "" : "s"));
  Picture picture;
  animation.read(picture);
  const std::uint32_t width = picture.width;
  const std::uint32_t height = picture.height;
  if (width == 0 || height == 0)
    throw ToolError(kExitUnreadable, input + ": the postage stamp is empty");
  const std::string outName = out == "-" ? "standard output" : out;
  // A frame 1 cut short is all the file holds: it alone is written.
  const bool frame1Cut = firstFrameCut(animation);
  if (frame1Cut && target > 1)
    throw ToolError(kExitDamaged, input +
                                      ": the file ends inside frame 1; the reader cannot reach "
                                      "frame " +
                                      std::to_string(target) + ", nothing written");
  const std::uint32_t count = frame1Cut   ? 1
                              : singlePng ? target
                                          : options.frames.value_or(about.frames);

  std::unique_ptr<FrameWriter> writer;
  switch (format) {
    case Format::gif:
      writer = std::make_unique<GifWriter>(out, width, height, about.duration);
      break;
    case Format::png:
      // libpng's default level 6 unless asked: level 1 was a third larger
      // on the corpus (see bench/README.md).
      writer =
          std::make_unique<PngWriter>(out, PngCompression{options.compression.value_or(-1), -1});
      break;
    case Format::rgb:
      writer = std::make_unique<RgbWriter>(out);
      break;
  }

  Progress progress(input, count, !options.quiet);
  bool resized = false;
  std::uint32_t written = 0;
  Stop stop;
  for (std::uint32_t i = 1; i <= count; ++i) {
    const bool wanted = !singlePng || i == target;  // a single PNG skips to its frame
    if (i > 1) {
      if (!stepOrStop(animation, stop)) break;
      if (wanted) animation.read(picture);
    }
    if (!wanted) {
      progress.update(i);
      continue;
    }
    if (picture.width != width || picture.height != height) {
      if (!resized && !options.quiet)
        std::fprintf(stderr, "flic: %s: the picture changes size at frame %u; fitted to %u x %u\n",
                     input.c_str(), animation.frameNumber(), width, height);
      resized = true;
      fitPicture(picture, width, height);
    }
    writer->add(picture);
    ++written;
    progress.update(i);
  }
  progress.finish();
  warnAboutStrayCalls(animation);

  if (stop.frame != 0) {
    if (written == 0)
      throw ToolError(kExitDamaged, input + ": " + stop.reason +
                                        "; the reader cannot reach frame " +
                                        std::to_string(target) + ", nothing written");
    writer->finish();
    throw ToolError(kExitDamaged,
                    stoppedMessage(animation, stop, written, out == "-" ? "the output" : out));
  }
  writer->finish();
  if (frame1Cut)
    throw ToolError(kExitDamaged, input + ": the file ends inside frame 1; " +
                                      (out == "-" ? std::string("the output") : out) +
                                      " holds frame 1 as far as the file goes");
  if (!options.quiet) {
    std::string summary;
    if (singlePng) {
      summary = "frame " + std::to_string(target);
    } else {
      summary =
          counted(written, "frame", "frames") + " (" + playingTime(written, about.duration) + ")";
    }
    if (options.stamp) summary += " of the postage stamp";
    summary += " written to " + outName;
    if (format == Format::gif)
      summary += " as " + counted(writer->imagesWritten(), "GIF image", "GIF images");
    if (pattern) summary += " as " + counted(writer->imagesWritten(), "PNG file", "PNG files");
    std::fprintf(stderr, "flic: %s: %s\n", input.c_str(), summary.c_str());
  }
  return kExitOk;
}
