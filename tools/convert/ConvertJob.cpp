/*
 * Converts one input to one output and prints a line that sums it up. checkConvertOptions holds
 * the options against the format and the target and throws UsageError where they do not fit.
 * convertFile calls runFrames, which opens the input, picks the played positions, walks the
 * animation from frame 1, hands the wanted pictures to the format's writer and returns an Outcome
 * for the summary. An APNG whose colours overflow one palette makes convertFile run the whole
 * conversion again with RGB frames. Failures leave as exceptions.
 */
#include "ConvertJob.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Animation.h"
#include "Conversion.h"
#include "FileEnd.h"
#include "InputFile.h"
#include "LimitOptions.h"
#include "Options.h"
#include "Progress.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/Picture.h"
#include "writers/ApngWriter.h"
#include "writers/OutputName.h"
#include "writers/OutputTarget.h"
#include "writers/OutputTiming.h"
#include "writers/ScaledPicture.h"
#include "writers/ToolError.h"
#include "writers/WriteError.h"

namespace {

// One still picture, the frame --frame picks (a .png without a %d field).
bool isSingleStill(const ConvertJob& job) { return job.format->sequence && !job.pattern; }

// The frame time --fps or --delay gives, if either.
std::optional<FrameDuration> givenFrameTime(const ConvertOptions& options) {
  // --fps wins when both are set.
  return options.fps ? options.fps : options.delay;
}

// The factor flic scales frames by itself (video scales in its writer).
std::uint32_t ownScale(const ConvertOptions& options, const OutputFormat& format) {
  // A video format gets 1 here and its factor through settings.scale in runFrames; with both, its
  // frames would be scaled twice.
  return options.scale && !format.inVideoPlugin ? *options.scale : 1;
}

// The played positions to write: first, first + every, ... up to last.
struct Selection {
  std::uint32_t first = 1;
  std::uint32_t last = 1;
  std::uint32_t every = 1;

  bool wanted(std::uint64_t position) const {
    // The first test guards the second, whose unsigned difference would wrap before first. With
    // first 3 and every 4 this picks 3, 7, 11. last is not looked at: the loop in runFrames ends
    // there.
    return position >= first && (position - first) % every == 0;
  }
};

Selection selectionOf(const ConvertOptions& options, const ConvertJob& job,
                      const AnimationInfo& about) {
  Selection s;
  if (isSingleStill(job)) {
    // With first equal to last the loop in runFrames still walks up from frame 1, but writes once.
    s.first = s.last = options.frame.value_or(1);
    if (s.first > about.frames)
      throw UsageError("--frame " + std::to_string(s.first) + ": the file has " +
                       counted(about.frames, "frame", "frames"));
    return s;
  }
  s.every = options.every.value_or(1);
  if (options.range) {
    s.first = options.range->first;
    // An open range ends at the file's last frame, so one that starts past it is caught below: 50-
    // of 36 frames gives last 36, less than 50. An end that was given is taken as it is.
    s.last = options.range->last.value_or(about.frames);
    if (s.last < s.first)
      throw UsageError("--range " + std::to_string(s.first) + "-: the file has only " +
                       std::to_string(about.frames) + " frames");
  } else {
    // --frames limits the positions played, not the pictures written: 10 with --every 3 writes 1,
    // 4, 7 and 10.
    s.last = options.frames.value_or(about.frames);
  }
  return s;
}

// Every frame is written: the step back to frame 1 tells whether the loop
// is there too (a looped file's ring frame may be what the file lost).
void warnAboutTheRingFrame(Animation& animation, const std::string& out) {
  // The step back moves the animation off its last frame, so this must run after the last picture
  // has been read. An empty text means there is nothing to report.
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
  std::uint32_t mergedShort = 0;
  FrameDuration frame;   // the time each written frame shows
  bool fastest = false;  // the file's delay is 0
};

// One whole conversion, from opening the input to the finished output. convertFile may run it
// twice, so its state lives in locals. The refusals ahead of format.make throw before there is a
// writer.
Outcome runFrames(const ConvertJob& job, const ConvertOptions& options, const ModuleLoader& module,
                  bool sharedPalette) {
  const OutputFormat& format = *job.format;
  const std::string input = inputName(job.input);  // for messages
  Animation animation(module, openInput(job.input, module), input, decodeLimitsOf(options));
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  if (options.stamp) {
    if (!about.hasStamp) throw ToolError(kExitUnreadable, input + " has no postage stamp");
    // Chosen before the first read, since the size of that picture becomes the size of the whole
    // output.
    animation.selectStamp();
  }
  Selection selection = selectionOf(options, job, about);
  // A frame 1 cut short is all the file holds: it alone is written.
  const bool frame1Cut = firstFrameCut(animation);
  // Without this, a range from frame 5 would meet last = 1 below: no position would be wanted, and
  // an output without frames would be finished.
  if (frame1Cut && selection.first > 1)
    throw ToolError(kExitDamaged, animation.message(animation.firstFrame()) +
                                      "; the reader cannot reach frame " +
                                      std::to_string(selection.first) + ", nothing written");
  if (frame1Cut) selection.last = 1;
  // Refused before anything more is decoded when the frames asked for
  // pass the run's limit.
  animation.expectSteps(selection.last - 1);

  Picture picture;
  // Frame 1 is read even when it is not wanted, as it fixes the size later pictures are fitted to.
  // That is why the loop below steps and reads only from position 2 on.
  animation.read(picture);
  // Frames are fitted to the first one's size, then scaled.
  const std::uint32_t frameWidth = picture.width;
  const std::uint32_t frameHeight = picture.height;
  if (frameWidth == 0 || frameHeight == 0)
    throw ToolError(kExitUnreadable, input + ": the postage stamp is empty");
  const std::uint32_t factor = ownScale(options, format);
  // Taken in 64 bits so that the product cannot wrap before the limit is tested; it is narrowed
  // for the settings only after that.
  const std::uint64_t scaledWidth = std::uint64_t{frameWidth} * factor;
  const std::uint64_t scaledHeight = std::uint64_t{frameHeight} * factor;
  if (factor > 1 && (scaledWidth > kLargestScaledSide || scaledHeight > kLargestScaledSide))
    throw writeError(outputName(job.out), std::to_string(scaledWidth) + " x " +
                                              std::to_string(scaledHeight) +
                                              " is too large; use a smaller --scale");
  // Unless --start-number is given, file numbers start where the range does: at 10 for --range
  // 10-20, and at 1 without a range.
  WriterSettings made{
      .path = job.out,
      .pattern = job.pattern,
      .output = {},
      .compression = options.compression.value_or(-1),
      .firstNumber = options.startNumber.value_or(options.range ? options.range->first : 1),
      .sharedPalette = sharedPalette};
  OutputSettings& settings = made.output;
  settings.width = static_cast<std::uint32_t>(scaledWidth);
  settings.height = static_cast<std::uint32_t>(scaledHeight);
  settings.frame = outputFrameDuration(about, selection.every, givenFrameTime(options));
  settings.aspect = options.stamp ? std::nullopt : pixelAspectOf(about.aspectX, about.aspectY);
  settings.quality = options.quality;
  settings.crf = options.crf;
  if (options.scale && format.inVideoPlugin) settings.scale = *options.scale;
  settings.plays = options.loop.value_or(0);
  if (options.transparent) settings.transparent = static_cast<std::uint8_t>(*options.transparent);
  const std::unique_ptr<FrameWriter> writer = format.make(made);

  Progress progress(input, selection.last, job.progress);
  bool resized = false;
  Picture scaled;
  Outcome outcome;
  // A time from --fps or --delay replaces the file's zero delay, so the summary then has nothing
  // to explain.
  outcome.fastest = about.duration.num == 0 && !givenFrameTime(options);
  // Untimed outputs tell the file's own time; timed ones the time they show.
  outcome.frame = format.timed
                      ? settings.frame
                      : reducedDuration(about.duration.num * selection.every, about.duration.den);
  PlaybackStatus stop;
  // 64 bits: a last position of 2^32 - 1 still ends the loop.
  for (std::uint64_t position = 1; position <= selection.last; ++position) {
    const bool wanted = selection.wanted(position);
    if (position > 1) {
      // Unwanted positions are stepped through too, since a FLIC delta frame stores only changes
      // to the frame before it. Skipping one saves the read and the writing, not the decoding.
      if (!stepOrStop(animation, stop)) break;
      if (wanted) animation.read(picture);
    }
    if (wanted) {
      if (picture.width != frameWidth || picture.height != frameHeight) {
        if (!resized && job.summary)
          std::fprintf(stderr,
                       "flic: %s: the picture changes size at frame %u; fitted to %u x %u\n",
                       input.c_str(), animation.frameNumber(), frameWidth, frameHeight);
        // Set at the first misfit, so the message appears at most once a run, while every later
        // misfit is still fitted.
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
  // Checked only when the walk has reached the file's last frame, where the next step leads back
  // to frame 1; a single frame has no loop to lose.
  if (stop.ok() && !frame1Cut && selection.last == about.frames && about.frames > 1)
    warnAboutTheRingFrame(animation, job.out);
  warnAboutStrayCalls(animation);
  // Thrown before finish, so an output that got no frame is not completed. With at least one frame
  // written, the output is finished first and the shortfall reported after it.
  if (!stop.ok() && outcome.written == 0)
    throw ToolError(kExitDamaged, animation.message(stop) + "; the reader cannot reach frame " +
                                      std::to_string(selection.first) + ", nothing written");
  writer->finish();
  // Asked for after finish, so that the counts take in whatever it still had to write.
  outcome.mergedShort = writer->framesMergedForMinimumDelay();
  outcome.images = writer->imagesWritten();
  // Comes last because it throws when the output is short, and by then the output has been
  // completed.
  reportShortOutput(animation, stop, frame1Cut, outcome.written, outputHoldingName(job.out));
  return outcome;
}

}  // namespace

// Stops at the first option that does not fit. Each option is tested only when it was given, so
// one left unset never rules out a format. The tests of the target itself come after those of the
// options.
void checkConvertOptions(const ConvertOptions& options, const ConvertJob& job) {
  const OutputFormat& format = *job.format;
  const std::string& out = job.out;
  const bool singleStill = isSingleStill(job);
  if (options.frame && !singleStill)
    throw UsageError("--frame picks the frame of a single .png; use --frames or --range for " +
                     out);
  if ((options.frames || options.range || options.every) && singleStill)
    throw UsageError(
        "--frames, --range and --every need an output of many frames; give the .png a %d "
        "field, e.g. frames/%04d.png, or use --animated");
  if (options.compression && !format.takesOption(kTakesCompression))
    throw UsageError("--compression sets the zlib level of PNG output, not of " +
                     std::string(format.described));
  if (options.quality && !format.takesOption(kTakesQuality))
    throw UsageError("--quality is for " + formatsTaking(kTakesQuality) + " outputs");
  if (options.crf && !format.takesOption(kTakesCrf))
    throw UsageError("--crf is for " + formatsTaking(kTakesCrf) + " outputs");
  // The test above has already turned away formats without --crf, so the limit compared here
  // belongs to a format that takes it.
  if (options.crf && *options.crf > format.largestCrf)
    throw UsageError(std::string("--crf of ") + format.codec + " goes from 0 to " +
                     std::to_string(format.largestCrf));
  if (options.scale && !format.takesOption(kTakesScale))
    throw UsageError("--scale is for " + formatsTaking(kTakesScale) + " outputs");
  if (givenFrameTime(options) && !format.timed)
    throw UsageError(std::string(options.fps ? "--fps" : "--delay") + " sets the frame time of " +
                     formatsWhere([](const OutputFormat& f) { return f.timed; }) +
                     " outputs, not of " + format.described);
  if (options.loop && !format.takesOption(kTakesLoop))
    throw UsageError("--loop is for " + formatsTaking(kTakesLoop) + " outputs");
  if (options.transparent && !format.takesOption(kTakesTransparent))
    throw UsageError("--transparent is for " + formatsTaking(kTakesTransparent) + " outputs");
  // Both are needed: a single .png has one fixed name and no number to start from.
  if (options.startNumber && !(format.sequence && job.pattern))
    throw UsageError(
        "--start-number numbers the files of a %d pattern, e.g. frames/%04d.png, not " +
        std::string(format.described) + " named " + out);
  if (options.animated && !takesAnimated(format))
    throw UsageError("--animated is for " +
                     formatsWhere([](const OutputFormat& f) { return f.animatedAs != nullptr; }) +
                     " outputs");
  // The name "-" is tested first, so inspectTarget is asked only about named targets.
  if (format.seeks && (out == "-" || !inspectTarget(out).seekable))
    throw UsageError(std::string(format.described) +
                     " is completed by going back in the file: it cannot go to " +
                     (out == "-" ? "standard output" : out + ", a pipe"));
  if (out == "-" && isatty(STDOUT_FILENO) != 0)
    throw UsageError("will not write " + std::string(format.described) +
                     " to a terminal; redirect standard output");
}

int convertFile(const ConvertJob& job, const ConvertOptions& options, const ModuleLoader& module) {
  Outcome outcome;
  // Standard input cannot be read twice: its APNG is RGB from the start.
  const bool once = job.input == "-";
  try {
    // On a palette overflow the first run's animation and writer are gone before the handler
    // starts; the second run opens the input anew and decodes from frame 1.
    outcome = runFrames(job, options, module, !once);
  } catch (const ApngPaletteOverflow&) {
    // More colours over the frames than one palette holds: RGB frames.
    outcome = runFrames(job, options, module, false);
  }
  // Reached only when runFrames returned, so a failed or short conversion prints no summary.
  if (job.summary && !options.quiet) {
    std::string summary;
    if (isSingleStill(job)) {
      summary = "frame " + std::to_string(options.frame.value_or(1));
    } else {
      // Counts the frames handed to the writer, which can be more than the images named below when
      // some were merged. For an untimed output, every second of 36 frames at 1/14 s gives 18
      // frames of 1/7 s: "18 frames (2.57 s)".
      summary = counted(outcome.written, "frame", "frames") + " (" +
                playingTime(outcome.written, outcome.frame) + ")";
    }
    if (options.stamp) summary += " of the postage stamp";
    summary += " written to " + outputName(job.out);
    const char* image = job.format->imageCalled;
    if (image != nullptr && !isSingleStill(job))
      summary += " as " + counted(outcome.images, image, std::string(image) + "s");
    // An untimed output carries no frame time, so the note on a zero delay is left out there.
    if (outcome.fastest && job.format->timed) summary += "; delay 0 shown as 1/50 s a frame";
    if (outcome.mergedShort != 0)
      summary += "; " + counted(outcome.mergedShort, "frame", "frames") +
                 " under 2 cs merged into the image before, keeping the total time";
    std::fprintf(stderr, "flic: %s: %s\n", inputName(job.input).c_str(), summary.c_str());
  }
  return kExitOk;
}
