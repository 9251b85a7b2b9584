// flic encode: FLIC, GIF or PNG frames in, one FLIC file out, through the
// encoder of encode/.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "Cli.h"
#include "Commands.h"
#include "convert/Animation.h"
#include "convert/ApngSource.h"
#include "convert/ChunkNames.h"
#include "convert/Conversion.h"
#include "convert/EncodeSources.h"
#include "convert/EncodeTiming.h"
#include "convert/InputFile.h"
#include "convert/LimitOptions.h"
#include "convert/OutputPolicy.h"
#include "convert/Progress.h"
#include "encode/FlicEncoder.h"
#include "writers/OutputFile.h"
#include "writers/OutputName.h"
#include "writers/ToolError.h"
#include "writers/WriteError.h"

namespace {

namespace enc = flic::encode;

// Picks the FLIC variant from the output's extension alone, in either case: OUT.FLC counts as
// .flc. A name with no extension is refused, and so are "-" and a bare ".flc", which
// std::filesystem takes as a stem.
enc::Variant variantOf(const std::string& out) {
  std::string ext = std::filesystem::path(out).extension().string();
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold in a non-ASCII name.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".flc") return enc::Variant::flc;
  if (ext == ".fli") return enc::Variant::fli;
  throw UsageError("the output must be named OUT.flc or OUT.fli, not '" + out + "'");
}

// The clock each variant counts a frame's duration in: thousandths of a second for FLC,
// seventieths for FLI. unitName must stay in step with it, since the notes print both together.
std::uint64_t unitsPerSecond(enc::Variant variant) {
  return variant == enc::Variant::flc ? 1000 : 70;
}

std::string unitName(enc::Variant variant) {
  return variant == enc::Variant::flc ? "milliseconds" : "1/70 s ticks";
}

// "412,334".
std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 412334 that is i = 3 (6 - 3 = 3); i = 0 is left out so that no number starts with
    // a comma.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Answers 0 for standard input ("-") and for a path stat can't read. runEncode leaves the
// percentage out of its summary when the total is 0.
std::uint64_t sizeOf(const std::string& path) {
  struct stat st {};
  return path != "-" && stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// True for exactly one % followed by optional digits and a d: "f%03d.png" and "f%d.png" are
// patterns, "100%.png" and "a%d_%d.png" are not. patternName relies on this check having passed.
bool isPattern(const std::string& path) {
  const std::size_t at = path.find('%');
  if (at == std::string::npos) return false;
  std::size_t i = at + 1;
  while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])) != 0) ++i;
  return i < path.size() && path[i] == 'd' && path.find('%', i) == std::string::npos;
}

// The name a pattern with %d or %0Nd gives frame number k.
std::string patternName(const std::string& pattern, std::uint64_t k) {
  const std::size_t at = pattern.find('%');
  const std::size_t d = pattern.find('d', at);
  // For "f%03d.png" the % is at 1 and the d at 4, so "03" is read as width 3 and frame 7 becomes
  // "f007.png". A number already wider than that is kept whole: 1234 gives "f1234.png".
  const std::size_t width =
      d > at + 1 ? static_cast<std::size_t>(std::stoul(pattern.substr(at + 1, d - at - 1))) : 0;
  std::string number = std::to_string(k);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  std::string name = pattern.substr(0, at);
  name += number;
  name += pattern.substr(d + 1);
  return name;
}

// The files a pattern names from 0 or 1 on, while they exist.
std::vector<std::string> expandPattern(const std::string& pattern) {
  std::vector<std::string> files;
  std::uint64_t k = std::filesystem::exists(patternName(pattern, 0)) ? 0 : 1;
  // The first gap ends the list: with files 1, 2 and 4, only 1 and 2 are taken. The size test
  // bounds the search at 65,537 names, already more than the 65,535 frames a FLIC file holds.
  for (; files.size() <= 65536 && std::filesystem::exists(patternName(pattern, k)); ++k)
    files.push_back(patternName(pattern, k));
  return files;
}

// What an encode hands back to runEncode for its summary and for printChunks. The note stays empty
// unless the speed was rounded or colours were reduced.
struct Written {
  flic::encode::Statistics stats;
  std::uint64_t frames = 0;
  FrameDuration frame;
  std::uint64_t bytes = 0;
  std::string note;
};

// Only the settings that come straight from the options. The caller still has to set width, height
// and frameDuration before it makes the encoder, and the aspect where it has one.
enc::Settings settingsFrom(const EncodeOptions& options, enc::Variant variant) {
  enc::Settings s;
  s.variant = variant;
  s.profile =
      options.encodeProfile == "compatible" ? enc::Profile::compatible : enc::Profile::smallest;
  s.ringFrame = !options.noLoop;
  s.postageStamp = !options.noStamp;
  s.exactColours = options.exactColours;
  return s;
}

// The duration asked for, or the file's, made a whole number of units.
FrameDuration speedFor(const FrameDuration& wanted, enc::Variant variant, std::string& note) {
  const enc::Duration d{wanted.num, wanted.den};
  // A duration the variant can hold exactly passes through unchanged and leaves the note alone.
  // Otherwise 1/15 s in an FLC, 66.7 ms, becomes 67/1000 s and the note says so.
  if (enc::exactSpeed(variant, d)) return wanted;
  // At least one unit, so that a very short duration isn't rounded down to zero.
  const std::uint32_t speed = std::max<std::uint32_t>(1, enc::nearestSpeed(variant, d));
  const FrameDuration rounded = reducedDuration(speed, unitsPerSecond(variant));
  note = "a frame shows for " + std::to_string(rounded.num) + "/" + std::to_string(rounded.den) +
         " s, the nearest whole number of " + unitName(variant) + " to " +
         std::to_string(wanted.num) + "/" + std::to_string(wanted.den) + " s";
  return rounded;
}

// Turns an encoder status into the exception that ends the command. It is called after
// construction, after each frame and after finish, because the encoder reports failure by status.
void failOn(enc::Status status, const std::string& input) {
  if (status != enc::Status::ok)
    throw ToolError(kExitUnreadable, input + ": " + enc::describe(status));
}

// Called only once the whole file is in memory, so an encode that fails midway never opens the
// output. The commit comes last: a write that throws skips it.
void writeOut(const std::string& out, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(out);
  file.write(bytes.data(), bytes.size());  // a failure names its reason
  file.commit();
}

// A FLIC file, frame by frame through the module.
Written encodeFlic(const std::string& input, const std::string& out, const EncodeOptions& options,
                   const ModuleLoader& module, enc::Variant variant,
                   const std::optional<FrameDuration>& delay) {
  Animation animation(module, openInput(input, module), inputName(input), decodeLimitsOf(options));
  requireFrames(animation);
  const AnimationInfo& about = animation.info();
  Written written;
  enc::Settings settings = settingsFrom(options, variant);
  settings.width = about.width;
  settings.height = about.height;
  FrameDuration shows = about.duration;
  // A delay given by the user wins over the file's own speed; either one then goes through
  // speedFor.
  if (delay) shows = *delay;
  written.frame = speedFor(shows, variant, written.note);
  settings.frameDuration = {written.frame.num, written.frame.den};
  settings.aspectX = static_cast<std::uint16_t>(about.aspectX);
  settings.aspectY = static_cast<std::uint16_t>(about.aspectY);
  if (options.aspect) {
    settings.aspectX = options.aspect->first;
    settings.aspectY = options.aspect->second;
  }
  enc::Encoder encoder(settings);
  failOn(encoder.status(), inputName(input));

  Picture picture;
  Progress progress(inputName(input), about.frames, !options.quiet);
  PlaybackStatus stop;
  // The first frame is read before the loop, which therefore steps only from frame 2 on.
  // firstFrameCut is asked here, while the animation still stands on frame 1, and its answer is
  // kept for the report at the end.
  animation.read(picture);
  const bool frame1Cut = firstFrameCut(animation);
  for (std::uint32_t k = 1; k <= about.frames; ++k) {
    if (k > 1) {
      // Playback that stops early ends the loop without throwing: the frames added so far are
      // still finished and written, and reportShortOutput tells the user afterwards.
      if (!stepOrStop(animation, stop)) break;
      animation.read(picture);
    }
    // The encoder was set up with the header's width and height, so each picture is brought to
    // that size before its pixels are handed over.
    fitPicture(picture, about.width, about.height);
    failOn(encoder.add({picture.indices.data(), picture.palette.data()}), inputName(input));
    progress.update(k);
  }
  progress.finish();
  std::vector<std::uint8_t> bytes;
  failOn(encoder.finish(bytes), inputName(input));
  writeOut(out, bytes);
  written.frames = encoder.frames();
  written.bytes = bytes.size();
  written.stats = encoder.statistics();
  reportShortOutput(animation, stop, frame1Cut, encoder.frames(), outputHoldingName(out));
  return written;
}

// GIF or PNG frames, read whole first: their delays decide the speed.
Written encodeFrames(const SourceFrames& source, const std::string& label, const std::string& out,
                     const EncodeOptions& options, enc::Variant variant,
                     const std::optional<FrameDuration>& delay) {
  if (source.frames.empty()) throw ToolError(kExitUnreadable, label + ": no frames to encode");
  std::vector<FrameDuration> delays;
  // The delay given by the user comes first, then the source's own if it has timing, else a tenth
  // of a second.
  for (const SourceFrame& f : source.frames)
    delays.push_back(delay ? *delay : source.timed ? f.shows : FrameDuration{1, 10});
  // A FLIC file has one speed for all frames, so differing delays are made by repeating frames.
  // With a step of 50 ms, for instance, frames of 100 and 250 ms are added 2 and 5 times.
  const FrameSchedule schedule = scheduleFrames(delays, unitsPerSecond(variant));
  if (schedule.totalFrames > 65535)
    throw ToolError(kExitUnreadable,
                    label + ": " + grouped(schedule.totalFrames) +
                        " frames at one speed (each delay a whole number of the common step "
                        "of " +
                        std::to_string(schedule.stepUnits) + " " + unitName(variant) +
                        "); a FLIC file holds at most 65,535: give --delay or --fps");
  Written written;
  written.frame =
      reducedDuration(std::max<std::uint64_t>(schedule.stepUnits, 0), unitsPerSecond(variant));
  if (!schedule.exact) {
    char off[64];
    std::snprintf(off, sizeof off, "%.1f ms", schedule.worstErrorSeconds * 1000);
    written.note =
        "delays rounded to whole " + unitName(variant) + ", at most " + off + " off a frame";
  }
  enc::Settings settings = settingsFrom(options, variant);
  settings.width = source.width;
  settings.height = source.height;
  settings.frameDuration = {written.frame.num, written.frame.den};
  if (options.aspect) {
    settings.aspectX = options.aspect->first;
    settings.aspectY = options.aspect->second;
  }
  enc::Encoder encoder(settings);
  failOn(encoder.status(), label);
  // Progress counts source frames, not the repeats, so its total differs from the encoder's frame
  // count when delays vary.
  Progress progress(label, static_cast<std::uint32_t>(source.frames.size()), !options.quiet);
  for (std::size_t i = 0; i < source.frames.size(); ++i) {
    const SourceFrame& f = source.frames[i];
    for (std::uint64_t r = 0; r < schedule.repeats[i]; ++r)
      failOn(encoder.add({f.pixels.data(), f.palette.data()}), label);
    progress.update(static_cast<std::uint32_t>(i + 1));
  }
  progress.finish();
  std::vector<std::uint8_t> bytes;
  failOn(encoder.finish(bytes), label);
  writeOut(out, bytes);
  written.frames = encoder.frames();
  written.bytes = bytes.size();
  written.stats = encoder.statistics();
  if (source.quantised)
    written.note += std::string(written.note.empty() ? "" : "; ") +
                    "frames of more than 256 colours reduced with libimagequant";
  return written;
}

// One line per chunk kind, then the frame headers and the file header.
void printChunks(const Written& written) {
  for (const auto& kind : written.stats.kinds)
    std::fprintf(stderr, "  %-10s %3u  %8s chunks %12s bytes\n", chunkTypeName(kind.type),
                 kind.type, grouped(kind.chunks).c_str(), grouped(kind.bytes).c_str());
  // Each frame header takes 16 bytes, so their total divided by 16 is the number of headers; the
  // 128 bytes added are the file header. 176 bytes of frame headers print as 11 frames and 304
  // bytes.
  std::fprintf(stderr, "  %-10s      %8s frames %12s bytes\n", "headers",
               grouped(written.stats.frameHeaderBytes / 16).c_str(),
               grouped(written.stats.frameHeaderBytes + 128).c_str());
  std::fprintf(stderr, "  %-10s      %8s frames without a chunk (unchanged)\n", "",
               grouped(written.stats.emptyFrames).c_str());
}

}  // namespace

// Checks everything it can from the command line first, then chooses a reader by what the inputs
// are, and prints the summary once the file is written.
int runEncode(const EncodeOptions& options, const ModuleLoader& module) {
  // At least two operands, which is what makes back() and inputs.front() below valid.
  requireOperands(options, 2, 0xFFFFFFFF, "IN... and OUT.flc or OUT.fli");
  const std::string& out = options.operands.back();
  const enc::Variant variant = variantOf(out);
  std::vector<std::string> inputs(options.operands.begin(), options.operands.end() - 1);
  if (options.exactColours &&
      !(variant == enc::Variant::fli && options.encodeProfile == "compatible"))
    throw UsageError(
        "--exact is for FLI files of --profile compatible: the others keep every "
        "colour exactly");
  std::optional<FrameDuration> delay = options.encodeDelay;
  if (const std::optional<int> skipped =
          skippedStatus(mayWrite(out, false, inputs, options.overwrite, options.quiet)))
    return *skipped;

  std::uint64_t inputBytes = 0;
  for (const std::string& in : inputs) inputBytes += sizeOf(in);
  const std::string label = inputName(inputs.front());

  Written written;
  // The pattern is tested first because it names no file itself, while the tests after it look at
  // the input. A single input that is neither GIF nor PNG goes to the FLIC decoder, which reports
  // its own errors.
  if (inputs.size() == 1 && isPattern(inputs[0])) {
    const std::vector<std::string> files = expandPattern(inputs[0]);
    if (files.empty())
      throw ToolError(kExitUnreadable, inputs[0] + ": no file matches the pattern");
    // The sum above measured the pattern as if it were a file name; it is replaced by the sizes of
    // the files it stands for.
    inputBytes = 0;
    for (const std::string& f : files) inputBytes += sizeOf(f);
    written =
        encodeFrames(readPngs(files, decodeLimitsOf(options)), label, out, options, variant, delay);
  } else if (inputs.size() == 1 && looksLikeGif(inputs[0])) {
    written = encodeFrames(readGif(inputs[0], decodeLimitsOf(options)), label, out, options,
                           variant, delay);
  } else if (inputs.size() == 1 && !looksLikePng(inputs[0])) {
    written = encodeFlic(inputs[0], out, options, module, variant, delay);
  } else {
    // Reached with one PNG or with several inputs of any kind. All are checked before the first is
    // decoded, so a wrong one is named at once.
    for (const std::string& in : inputs) {
      if (!looksLikePng(in))
        throw ToolError(kExitUnreadable,
                        in + ": not a PNG; several inputs are PNG frames, one file each");
      if (inputs.size() > 1 && isAnimatedPng(in))
        throw ToolError(kExitUnreadable,
                        in + ": an animated PNG; it is read alone, not as one of several frames");
    }
    if (inputs.size() == 1 && isAnimatedPng(inputs[0]))
      written = encodeFrames(readApng(inputs[0], decodeLimitsOf(options)), label, out, options,
                             variant, delay);
    else
      written = encodeFrames(readPngs(inputs, decodeLimitsOf(options)), label, out, options,
                             variant, delay);
  }

  if (!options.quiet) {
    std::string summary = counted(written.frames, "frame", "frames") + " (" +
                          playingTime(written.frames, written.frame) + ") written to " +
                          outputName(out) + ", " + grouped(written.bytes) + " bytes";
    // Adding half the input size rounds to the nearest percent: 2 bytes from 3 give (200 + 1) / 3
    // = 67. The test also keeps an unknown size of 0 from being divided by.
    if (inputBytes != 0)
      summary += ": " + std::to_string((written.bytes * 100 + inputBytes / 2) / inputBytes) +
                 " % of the input";
    if (!written.note.empty()) summary += "; " + written.note;
    std::fprintf(stderr, "flic: %s: %s\n", label.c_str(), summary.c_str());
  }
  // Independent of quiet: with both options given, the chunk table is printed without the summary
  // line.
  if (options.verbose) printChunks(written);
  return kExitOk;
}
