// The output formats of flic convert: one row each in one table (kFormats
// in OutputFormat.cpp), named by an extension or by --format / --to. The
// row holds what flic knows of the format: its names, what it accepts,
// its lines of the help, and the maker of its writer. The option checks,
// the messages and help texts that list formats, and the dispatch of a
// conversion all read the table, so a format is added by adding its row
// (and its writer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "FrameWriter.h"
#include "OutputTiming.h"

// What a writer is made from: the job's output and settings.
struct WriterSettings {
  std::string path;      // the output; a sequence's %d pattern when pattern
  bool pattern = false;  // path holds a %d field (PngWriter::isPattern)
  OutputSettings output;
  int compression = -1;           // --compression, -1: the encoder's default
  std::uint64_t firstNumber = 1;  // the number of a sequence's first file
  // APNG: one palette over all the frames (else RGB frames, after
  // ApngPaletteOverflow or for an input that cannot be read twice).
  bool sharedPalette = true;
};

// The options of flic convert a format takes, beyond those of every
// output: a set of bits.
enum FormatOption : unsigned {
  kTakesQuality = 1u << 0,      // --quality
  kTakesCrf = 1u << 1,          // --crf, up to largestCrf
  kTakesLoop = 1u << 2,         // --loop
  kTakesTransparent = 1u << 3,  // --transparent
  kTakesCompression = 1u << 4,  // --compression
  kTakesScale = 1u << 5,        // --scale
};

struct OutputFormat {
  const char* name;       // the extension, and the name --format and --to take
  const char* described;  // the output in a sentence: "a GIF", "raw RGB"
  // Its lines in the format list of convert's help ('\n' between them);
  // null: told on the line of the format before it ("mp4, webm").
  const char* help;
  unsigned takes;  // FormatOption bits
  // Its frames show for a time (--fps and --delay set it). The help and
  // the messages list the timed formats first.
  bool timed;
  // A still picture per file: OUT with a %d field is a numbered sequence
  // of files (--start-number), without one the single frame --frame picks.
  bool sequence;
  // The format --animated writes instead (png: "apng"), or null.
  const char* animatedAs;
  // Completed by going back in the file: it cannot go to standard output
  // or a pipe.
  bool seeks;
  // Written by flic-video.so (VideoOutput.h), whose writer also scales the
  // frames; flic scales the frames of the others itself.
  bool inVideoPlugin;
  // --crf: the largest factor its codec takes, and the codec's name.
  std::uint32_t largestCrf;
  const char* codec;
  // The summary's "as 24 GIF images": what one image of the output is
  // called, or null for no count (a single still has none either).
  const char* imageCalled;
  std::unique_ptr<FrameWriter> (*make)(const WriterSettings& settings);

  bool takesOption(FormatOption option) const { return (takes & option) != 0; }
};

// Every row, in the order of the extensions messages suggest (".gif,
// .png, .apng, ..."); the help lists the timed ones first.
std::span<const OutputFormat> outputFormats();

// The format an extension or a --format/--to name stands for ("gif",
// "APNG", ...); throws UsageError for a name flic does not write.
const OutputFormat& formatNamed(const std::string& name);
// The format of an output path: its extension. "-" is raw RGB on standard
// output.
const OutputFormat& formatOfPath(const std::string& path);
// The format --animated makes of this one: itself, or its animatedAs.
const OutputFormat& animatedForm(const OutputFormat& format, bool animated);

// Whether --animated may stand with this format: it is what --animated
// makes of some format.
bool takesAnimated(const OutputFormat& format);

// Every format's name in the help's order (timed formats first), each
// after prefix, with comma between them and last before the last one:
// ("", ", ", " or ") gives "gif, apng, webp, mp4, webm, png or rgb".
std::string formatNames(const std::string& prefix, const std::string& comma,
                        const std::string& last);
// The formats an option is for, as its messages list them: the help's
// order with the video plugin's formats last, ".gif, .apng and .webp".
std::string formatsWhere(const std::function<bool(const OutputFormat&)>& wanted);
std::string formatsTaking(FormatOption option);

// The format list of convert's help: each format's name (or names) and
// its lines, "  gif         animated GIF, ...".
std::string formatHelpLines();
