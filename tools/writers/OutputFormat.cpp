/*
 * Keeps one table row per output format, saying which options it takes and how it behaves, with a
 * function that builds its writer. A caller finds a row by name or by a path's extension, may swap
 * it for its animated form, and gets a writer from the row's make function. The lookups return
 * references into the static table, so a row's address serves as its identity. The help text and
 * the lists in error messages are built from the same rows, so their order in the table shapes
 * what users read.
 */
#include "OutputFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "ApngWriter.h"
#include "GifWriter.h"
#include "PngWriter.h"
#include "RgbWriter.h"
#include "VideoOutput.h"
#include "WebpWriter.h"
#include "ToolError.h"

namespace {

// The byte of a GIF's screen descriptor that holds the pixel aspect:
// (width / height) x 64 - 15, in 1..255; 0 for none.
std::uint8_t gifAspectByte(const std::optional<PixelAspect>& aspect) {
  // 0 is kept for "no aspect given", which is why the clamp below starts at 1.
  if (!aspect) return 0;
  // Square pixels (1:1) give 64 - 15 = 49. A 5:1 aspect gives 305 and is held at 255; without the
  // clamp the cast to a byte could not represent it.
  const double value = std::round(64.0 * aspect->x / aspect->y - 15.0);
  return static_cast<std::uint8_t>(std::clamp(value, 1.0, 255.0));
}

std::unique_ptr<FrameWriter> makeGif(const WriterSettings& s) {
  const OutputSettings& o = s.output;
  return std::make_unique<GifWriter>(s.path, o.width, o.height, o.frame, gifAspectByte(o.aspect),
                                     o.plays, o.transparent);
}

std::unique_ptr<FrameWriter> makePng(const WriterSettings& s) {
  // libpng's default level 6 unless asked: level 1 was a third larger on
  // the corpus (see bench/README.md).
  return std::make_unique<PngWriter>(s.path, s.pattern, PngCompression{s.compression, -1},
                                     s.output.aspect, s.firstNumber);
}

std::unique_ptr<FrameWriter> makeApng(const WriterSettings& s) {
  return std::make_unique<ApngWriter>(
      s.path, s.output, s.sharedPalette ? ApngWriter::Colours::shared : ApngWriter::Colours::rgb);
}

std::unique_ptr<FrameWriter> makeWebp(const WriterSettings& s) {
  return std::make_unique<WebpWriter>(s.path, s.output);
}

// Video comes from the plugin, loaded at the first call.
std::unique_ptr<FrameWriter> makeMp4(const WriterSettings& s) {
  return newVideoWriter(s.path, s.output, VideoContainer::mp4);
}

std::unique_ptr<FrameWriter> makeWebm(const WriterSettings& s) {
  return newVideoWriter(s.path, s.output, VideoContainer::webm);
}

std::unique_ptr<FrameWriter> makeRgb(const WriterSettings& s) {
  return std::make_unique<RgbWriter>(s.path);
}

// The options the animated image rows share; a row adds its own bits with |, as webp does for
// quality.
constexpr unsigned kAnimatedImage = kTakesLoop | kTakesTransparent | kTakesScale;

// In the order messages suggest the extensions in.
const OutputFormat kFormats[] = {
    {.name = "gif",
     .described = "a GIF",
     .help = "animated GIF, looping forever (--loop); repeated frames are merged\n"
             "into one longer delay, and no image shows under 2 cs\n"
             "(browsers slow shorter delays to 10 cs): a frame due sooner\n"
             "is merged into the one before, keeping the total time",
     .takes = kAnimatedImage,
     .timed = true,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = false,
     .inVideoPlugin = false,
     .largestCrf = 0,
     .codec = nullptr,
     .imageCalled = "GIF image",
     .make = makeGif},
    {.name = "png",
     .described = "a PNG",
     .help = "an 8-bit palette PNG of one frame (--frame, default 1); with\n"
             "a %d or %04d in OUT, one PNG per frame numbered from 1 (or\n"
             "--start-number), e.g. frames/%04d.png",
     .takes = kTakesCompression | kTakesScale,
     .timed = false,
     .sequence = true,
     .animatedAs = "apng",
     .seeks = false,
     .inVideoPlugin = false,
     .largestCrf = 0,
     .codec = nullptr,
     .imageCalled = "PNG file",
     .make = makePng},
    {.name = "apng",
     .described = "an APNG",
     .help = "animated PNG (also .png with --animated): lossless, exact\n"
             "delays as fractions of a second, looping forever",
     .takes = kAnimatedImage,
     .timed = true,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = true,
     .inVideoPlugin = false,
     .largestCrf = 0,
     .codec = nullptr,
     .imageCalled = "APNG image",
     .make = makeApng},
    {.name = "webp",
     .described = "a WebP",
     .help = "animated WebP, lossless (--quality Q for lossy), frame\n"
             "times in whole ms on the exact clock, looping forever",
     .takes = kAnimatedImage | kTakesQuality,
     .timed = true,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = false,
     .inVideoPlugin = false,
     .largestCrf = 0,
     .codec = nullptr,
     .imageCalled = nullptr,
     .make = makeWebp},
    {.name = "mp4",
     .described = "an MP4",
     .help = "H.264 or VP9 video in yuv420p at the exact frame rate",
     .takes = kTakesCrf | kTakesScale,
     .timed = true,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = true,
     .inVideoPlugin = true,
     .largestCrf = 51,
     .codec = "H.264",
     .imageCalled = nullptr,
     .make = makeMp4},
    {.name = "webm",
     .described = "a WebM",
     .help = nullptr,  // on mp4's line
     .takes = kTakesCrf | kTakesScale,
     .timed = true,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = false,
     .inVideoPlugin = true,
     .largestCrf = 63,
     .codec = "VP9",
     .imageCalled = nullptr,
     .make = makeWebm},
    {.name = "rgb",
     .described = "raw RGB",
     .help = "raw RGB24 frames back to back, as FFmpeg's rawvideo\n"
             "format with pixel format rgb24 lays them out",
     .takes = 0,
     .timed = false,
     .sequence = false,
     .animatedAs = nullptr,
     .seeks = false,
     .inVideoPlugin = false,
     .largestCrf = 0,
     .codec = nullptr,
     .imageCalled = nullptr,
     .make = makeRgb},
};

// The rows in the help's order: the timed formats first, each part in
// the table's order.
std::vector<const OutputFormat*> helpOrder() {
  // Pointers rather than copies: the rows stay in the static table, and callers can reorder the
  // list freely.
  std::vector<const OutputFormat*> rows;
  for (const OutputFormat& format : kFormats) rows.push_back(&format);
  // The partition has to be stable to keep the table's order within each part. With the present
  // rows the result is gif, apng, webp, mp4, webm, png, rgb.
  std::stable_partition(rows.begin(), rows.end(),
                        [](const OutputFormat* format) { return format->timed; });
  return rows;
}

// names joined: "a, b or c".
std::string joined(const std::vector<std::string>& names, const std::string& comma,
                   const std::string& last) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before every name but the first, and the one before the final name is
    // last. Two names therefore use only last, a single name has no separator, and an empty list
    // gives an empty string.
    if (i != 0) list += i + 1 == names.size() ? last : comma;
    list += names[i];
  }
  return list;
}

// ".gif, .png, ... or .rgb"
std::string extensionList() {
  std::vector<std::string> names;
  for (const OutputFormat& format : kFormats) names.push_back(std::string(".") + format.name);
  return joined(names, ", ", " or ");
}

std::string lowered(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The column where convert's help starts a format's lines.
constexpr std::size_t kHelpColumn = 14;

}  // namespace

std::span<const OutputFormat> outputFormats() { return kFormats; }

// Case is ignored by lowering the request only, so names in the table must be lower case to be
// found. The error quotes the name as it was given.
const OutputFormat& formatNamed(const std::string& name) {
  const std::string n = lowered(name);
  for (const OutputFormat& format : kFormats)
    if (n == format.name) return format;
  throw UsageError("flic cannot write '" + name + "': use " + extensionList());
}

const OutputFormat& formatOfPath(const std::string& path) {
  // Standard output has no extension to judge by, so it gets raw RGB.
  if (path == "-") return formatNamed("rgb");
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  std::string extension;
  // A dot counts only in the last path part: in "out.d/movie" the dot at 3 lies before the slash
  // at 5, so the extension stays empty. An empty extension matches no row and ends in the error
  // below.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = path.substr(dot + 1);
  // The lookup's own error would quote just the extension, perhaps an empty one; it is replaced by
  // one that shows the whole path.
  try {
    return formatNamed(extension);
  } catch (const UsageError&) {
    throw UsageError("cannot tell the output format of '" + path + "': use " + extensionList());
  }
}

// With animated set, png becomes apng. A format without an animated form comes back as the same
// object, not as an error, so a caller that must refuse it has to check separately.
const OutputFormat& animatedForm(const OutputFormat& format, bool animated) {
  return animated && format.animatedAs != nullptr ? formatNamed(format.animatedAs) : format;
}

bool takesAnimated(const OutputFormat& format) {
  return std::any_of(std::begin(kFormats), std::end(kFormats), [&format](const OutputFormat& f) {
    // Compares addresses, so format must be a row of the table itself; a copy of the apng row
    // would give false.
    return f.animatedAs != nullptr && &animatedForm(f, true) == &format;
  });
}

std::string formatNames(const std::string& prefix, const std::string& comma,
                        const std::string& last) {
  std::vector<std::string> names;
  for (const OutputFormat* format : helpOrder()) names.push_back(prefix + format->name);
  return joined(names, comma, last);
}

std::string formatsWhere(const std::function<bool(const OutputFormat&)>& wanted) {
  std::vector<const OutputFormat*> rows = helpOrder();
  // A second stable partition on top of the help order moves the plugin's formats to the end: gif,
  // apng, webp, png, rgb, mp4, webm. When no row is wanted the result is an empty string.
  std::stable_partition(rows.begin(), rows.end(),
                        [](const OutputFormat* format) { return !format->inVideoPlugin; });
  std::vector<std::string> names;
  for (const OutputFormat* format : rows)
    if (wanted(*format)) names.push_back(std::string(".") + format->name);
  return joined(names, ", ", " and ");
}

std::string formatsTaking(FormatOption option) {
  return formatsWhere([option](const OutputFormat& format) { return format.takesOption(option); });
}

std::string formatHelpLines() {
  const std::vector<const OutputFormat*> rows = helpOrder();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i]->help == nullptr) continue;  // on the line of the one before
    std::string label = std::string("  ") + rows[i]->name;
    // Takes in the names of all directly following rows without help, giving "  mp4, webm". Such a
    // row must come right after its partner in the help order, not just in the table; one at the
    // very front would be left out of the help.
    for (std::size_t j = i + 1; j < rows.size() && rows[j]->help == nullptr; ++j)
      label += std::string(", ") + rows[j]->name;
    // Pads to the help column, or by one space when the label is too long for it: "  mp4, webm"
    // has 11 characters and grows to 14.
    label.resize(std::max(kHelpColumn, label.size() + 1), ' ');
    std::string lines = rows[i]->help;
    // Indents each continuation line to the help column. The step of kHelpColumn + 1 passes the
    // newline and the 14 spaces just inserted, so the search resumes at the line's own text.
    for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos;
         at += kHelpColumn + 1)
      lines.insert(at + 1, kHelpColumn, ' ');
    text += label + lines + "\n";
  }
  return text;
}
