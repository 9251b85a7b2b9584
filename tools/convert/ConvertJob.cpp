#include "ConvertJob.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Conversion.h"
#include "FileEnd.h"
#include "InputFile.h"
#include "LimitOptions.h"
#include "Options.h"
#include "Progress.h"
#include "hostlib/Animation.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/Picture.h"
#include "hostlib/ToolError.h"
#include "writers/ApngWriter.h"
#include "writers/GifWriter.h"
#include "writers/OutputName.h"
#include "writers/OutputTarget.h"
#include "writers/OutputTiming.h"
#include "writers/PngWriter.h"
#include "writers/RgbWriter.h"
#include "writers/ScaledPicture.h"
#include "writers/VideoOutput.h"
#include "writers/WebpWriter.h"
#include "writers/WriteError.h"

namespace {

bool isSinglePng(const ConvertJob& job) { return job.format == OutputFormat::png && !job.pattern; }

bool isVideo(OutputFormat format) {
  return format == OutputFormat::mp4 || format == OutputFormat::webm;
}

// The formats that loop and can show clear pixels.
bool isAnimatedImage(OutputFormat format) {
  return format == OutputFormat::gif || format == OutputFormat::apng ||
         format == OutputFormat::webp;
}

// The frame time --fps or --delay gives, if either.
std::optional<FrameDuration> givenFrameTime(const Options& options) {
  return options.fps ? options.fps : options.delay;
}

// The factor flic scales frames by itself (video scales in its writer).
std::uint32_t ownScale(const Options& options, OutputFormat format) {
  return options.scale && !isVideo(format) ? static_cast<std::uint32_t>(*options.scale) : 1;
}

// The played positions to write: first, first + every, ... up to last.
struct Selection {
  std::uint32_t first = 1;
  std::uint32_t last = 1;
  std::uint32_t every = 1;

  bool wanted(std::uint64_t position) const {
    return position >= first && (position - first) % every == 0;
  }
};

Selection selectionOf(const Options& options, const ConvertJob& job, const AnimationInfo& about) {
  Selection s;
  if (isSinglePng(job)) {
    s.first = s.last = options.frame.value_or(1);
    if (s.first > about.frames)
      throw UsageError("--frame " + std::to_string(s.first) + ": the file has " +
                       counted(about.frames, "frame", "frames"));
    return s;
  }
  s.every = options.every.value_or(1);
  if (options.range) {
    s.first = options.range->first;
    s.last = options.range->last.value_or(about.frames);
    if (s.last < s.first)
      throw UsageError("--range " + std::to_string(s.first) + "-: the file has only " +
                       std::to_string(about.frames) + " frames");
  } else {
    s.last = options.frames.value_or(about.frames);
  }
  return s;
}

std::uint8_t gifAspectByte(const std::optional<PixelAspect>& aspect) {
  if (!aspect) return 0;
  // The byte holds (width / height) x 64 - 15, in 1..255.
  const double value = std::round(64.0 * aspect->x / aspect->y - 15.0);
  return static_cast<std::uint8_t>(std::clamp(value, 1.0, 255.0));
}

// Every frame is written: the step back to frame 1 tells whether the loop
// is there too (a looped file's ring frame may be what the file lost).
void warnAboutTheRingFrame(Animation& animation, const std::string& out) {
  const std::string problem =
      ringFrameText(stepBackToFrame1(animation).ringFrame(sizeFactsOf(animation)));
  if (problem.empty()) return;
  std::fprintf(stderr,
               "flic: warning: %s: %s: %s holds all %u frames, but the loop back to frame 1 is "
               "not in the file\n",
               animation.path().c_str(), problem.c_str(), outputName(out).c_str(),
               animation.info().frames);
}

struct Outcome {
  std::uint32_t written = 0;
  std::uint32_t images = 0;  // what the output holds after merging
  std::uint32_t gifMerged = 0;
  FrameDuration frame;   // the time each written frame shows
  bool fastest = false;  // the file's delay is 0
};

Outcome runFrames(const ConvertJob& job, const Options& options, const ModuleLoader& module,
                  ApngWriter::Colours apngColours) {
  const std::string input = inputName(job.input);  // for messages
  Animation animation(module, openInput(job.input, module), input, decodeLimitsOf(options));
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  if (options.stamp) {
    if (!about.hasStamp) throw ToolError(kExitUnreadable, input + " has no postage stamp");
    animation.selectStamp();
  }
  Selection selection = selectionOf(options, job, about);
  // A frame 1 cut short is all the file holds: it alone is written.
  const bool frame1Cut = firstFrameCut(animation);
  if (frame1Cut && selection.first > 1)
    throw ToolError(kExitDamaged, input +
                                      ": the file ends inside frame 1; the reader cannot reach "
                                      "frame " +
                                      std::to_string(selection.first) + ", nothing written");
  if (frame1Cut) selection.last = 1;
  // Refused before anything more is decoded when the frames asked for
  // pass the run's limit.
  animation.expectSteps(selection.last - 1);

  Picture picture;
  animation.read(picture);
  // Frames are fitted to the first one's size, then scaled.
  const std::uint32_t frameWidth = picture.width;
  const std::uint32_t frameHeight = picture.height;
  if (frameWidth == 0 || frameHeight == 0)
    throw ToolError(kExitUnreadable, input + ": the postage stamp is empty");
  const std::uint32_t factor = ownScale(options, job.format);
  const std::uint64_t scaledWidth = std::uint64_t{frameWidth} * factor;
  const std::uint64_t scaledHeight = std::uint64_t{frameHeight} * factor;
  if (factor > 1 && (scaledWidth > kLargestScaledSide || scaledHeight > kLargestScaledSide))
    throw writeError(outputName(job.out), std::to_string(scaledWidth) + " x " +
                                              std::to_string(scaledHeight) +
                                              " is too large; use a smaller --scale");
  OutputSettings settings;
  settings.width = static_cast<std::uint32_t>(scaledWidth);
  settings.height = static_cast<std::uint32_t>(scaledHeight);
  settings.frame = outputFrameDuration(about, selection.every, givenFrameTime(options));
  settings.aspect = options.stamp ? std::nullopt : pixelAspectOf(about.aspectX, about.aspectY);
  settings.quality = options.quality;
  settings.crf = options.crf;
  if (options.scale && isVideo(job.format))
    settings.scale = static_cast<std::uint32_t>(*options.scale);
  settings.plays = options.loop.value_or(0);
  if (options.transparent) settings.transparent = static_cast<std::uint8_t>(*options.transparent);
  const std::uint64_t firstNumber =
      options.startNumber.value_or(options.range ? options.range->first : 1);

  std::unique_ptr<FrameWriter> writer;
  GifWriter* gif = nullptr;
  switch (job.format) {
    case OutputFormat::gif: {
      auto made = std::make_unique<GifWriter>(job.out, settings.width, settings.height,
                                              settings.frame, gifAspectByte(settings.aspect),
                                              settings.plays, settings.transparent);
      gif = made.get();
      writer = std::move(made);
      break;
    }
    case OutputFormat::png:
      // libpng's default level 6 unless asked: level 1 was a third larger
      // on the corpus (see bench/README.md).
      writer = std::make_unique<PngWriter>(job.out, job.pattern,
                                           PngCompression{options.compression.value_or(-1), -1},
                                           settings.aspect, firstNumber);
      break;
    case OutputFormat::apng:
      writer = std::make_unique<ApngWriter>(job.out, settings, apngColours);
      break;
    case OutputFormat::webp:
      writer = std::make_unique<WebpWriter>(job.out, settings);
      break;
    case OutputFormat::mp4:
    case OutputFormat::webm:
      writer = newVideoWriter(
          job.out, settings,
          job.format == OutputFormat::mp4 ? VideoContainer::mp4 : VideoContainer::webm);
      break;
    case OutputFormat::rgb:
      writer = std::make_unique<RgbWriter>(job.out);
      break;
  }

  Progress progress(input, selection.last, job.progress);
  bool resized = false;
  Picture scaled;
  Outcome outcome;
  outcome.fastest = about.duration.num == 0 && !givenFrameTime(options);
  // Untimed outputs tell the file's own time; timed ones the time they show.
  outcome.frame = isTimed(job.format)
                      ? settings.frame
                      : reducedDuration(about.duration.num * selection.every, about.duration.den);
  Stop stop;
  // 64 bits: a last position of 2^32 - 1 still ends the loop.
  for (std::uint64_t position = 1; position <= selection.last; ++position) {
    const bool wanted = selection.wanted(position);
    if (position > 1) {
      if (!stepOrStop(animation, stop)) break;
      if (wanted) animation.read(picture);
    }
    if (wanted) {
      if (picture.width != frameWidth || picture.height != frameHeight) {
        if (!resized && job.summary)
          std::fprintf(stderr,
                       "flic: %s: the picture changes size at frame %u; fitted to %u x %u\n",
                       input.c_str(), animation.frameNumber(), frameWidth, frameHeight);
        resized = true;
        fitPicture(picture, frameWidth, frameHeight);
      }
      if (factor > 1) {
        scalePicture(picture, factor, scaled);
        writer->add(scaled);
      } else {
        writer->add(picture);
      }
      ++outcome.written;
    }
    progress.update(static_cast<std::uint32_t>(position));
  }
  progress.finish();
  if (stop.frame == 0 && !frame1Cut && selection.last == about.frames && about.frames > 1)
    warnAboutTheRingFrame(animation, job.out);
  warnAboutStrayCalls(animation);
  if (stop.frame != 0 && outcome.written == 0)
    throw ToolError(kExitDamaged, input + ": " + stop.reason + "; the reader cannot reach frame " +
                                      std::to_string(selection.first) + ", nothing written");
  writer->finish();
  if (gif != nullptr) outcome.gifMerged = gif->framesMergedForMinimumDelay();
  outcome.images = writer->imagesWritten();
  reportShortOutput(animation, stop, frame1Cut, outcome.written, outputHoldingName(job.out));
  return outcome;
}

}  // namespace

void checkConvertOptions(const Options& options, const ConvertJob& job) {
  const OutputFormat format = job.format;
  const std::string& out = job.out;
  const bool singlePng = isSinglePng(job);
  if (options.frame && !singlePng)
    throw UsageError("--frame picks the frame of a single .png; use --frames or --range for " +
                     out);
  if ((options.frames || options.range || options.every) && singlePng)
    throw UsageError(
        "--frames, --range and --every need an output of many frames; give the .png a %d "
        "field, e.g. frames/%04d.png, or use --animated");
  if (options.frames && options.range)
    throw UsageError("--frames and --range both choose the frames: give one");
  if (options.compression && format != OutputFormat::png)
    throw UsageError("--compression sets the zlib level of PNG output, not of " +
                     describedAs(format));
  if (options.quality && format != OutputFormat::webp)
    throw UsageError("--quality is for .webp outputs");
  if (options.crf && format != OutputFormat::mp4 && format != OutputFormat::webm)
    throw UsageError("--crf is for .mp4 and .webm outputs");
  if (options.crf && format == OutputFormat::mp4 && *options.crf > 51)
    throw UsageError("--crf of H.264 goes from 0 to 51");
  if (options.scale && format == OutputFormat::rgb)
    throw UsageError("--scale is for .gif, .apng, .webp, .png, .mp4 and .webm outputs");
  if (options.fps && options.delay)
    throw UsageError("--fps and --delay both set the frame time: give one");
  if (givenFrameTime(options) && !isTimed(format))
    throw UsageError(std::string(options.fps ? "--fps" : "--delay") +
                     " sets the frame time of .gif, .apng, .webp, .mp4 and .webm outputs, not "
                     "of " +
                     describedAs(format));
  if (options.loop && !isAnimatedImage(format))
    throw UsageError("--loop is for .gif, .apng and .webp outputs");
  if (options.transparent && !isAnimatedImage(format))
    throw UsageError("--transparent is for .gif, .apng and .webp outputs");
  if (options.startNumber && !(format == OutputFormat::png && job.pattern))
    throw UsageError(
        "--start-number numbers the files of a %d pattern, e.g. frames/%04d.png, not " +
        describedAs(format) + " named " + out);
  if (options.animated && format != OutputFormat::apng)
    throw UsageError("--animated is for .png outputs");
  if ((format == OutputFormat::apng || format == OutputFormat::mp4) &&
      (out == "-" || !inspectTarget(out).seekable))
    throw UsageError(describedAs(format) +
                     " is completed by going back in the file: it cannot go to " +
                     (out == "-" ? "standard output" : out + ", a pipe"));
  if (out == "-" && isatty(STDOUT_FILENO) != 0)
    throw UsageError("will not write " + describedAs(format) +
                     " to a terminal; redirect standard output");
}

int convertFile(const ConvertJob& job, const Options& options, const ModuleLoader& module) {
  Outcome outcome;
  // Standard input cannot be read twice: its APNG is RGB from the start.
  const bool once = job.input == "-";
  try {
    outcome = runFrames(job, options, module,
                        once ? ApngWriter::Colours::rgb : ApngWriter::Colours::shared);
  } catch (const ApngPaletteOverflow&) {
    // More colours over the frames than one palette holds: RGB frames.
    outcome = runFrames(job, options, module, ApngWriter::Colours::rgb);
  }
  if (job.summary && !options.quiet) {
    std::string summary;
    if (isSinglePng(job)) {
      summary = "frame " + std::to_string(options.frame.value_or(1));
    } else {
      summary = counted(outcome.written, "frame", "frames") + " (" +
                playingTime(outcome.written, outcome.frame) + ")";
    }
    if (options.stamp) summary += " of the postage stamp";
    summary += " written to " + outputName(job.out);
    if (job.format == OutputFormat::gif)
      summary += " as " + counted(outcome.images, "GIF image", "GIF images");
    if (job.format == OutputFormat::apng)
      summary += " as " + counted(outcome.images, "APNG image", "APNG images");
    if (job.format == OutputFormat::png && job.pattern)
      summary += " as " + counted(outcome.images, "PNG file", "PNG files");
    if (outcome.fastest && isTimed(job.format)) summary += "; delay 0 shown as 1/50 s a frame";
    if (outcome.gifMerged != 0)
      summary += "; " + counted(outcome.gifMerged, "frame", "frames") +
                 " under 2 cs merged into the image before, keeping the total time";
    std::fprintf(stderr, "flic: %s: %s\n", inputName(job.input).c_str(), summary.c_str());
  }
  return kExitOk;
}
