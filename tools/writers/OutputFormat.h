// The output formats of flic convert, named by an extension or by --to.
#pragma once

#include <string>

enum class OutputFormat { gif, png, apng, webp, mp4, webm, rgb };

// The format an extension or a --to name stands for ("gif", "apng", ...);
// throws UsageError for a name flic does not write.
OutputFormat formatNamed(const std::string& name);
// The format of an output path: its extension. "-" is raw RGB on standard
// output.
OutputFormat formatOfPath(const std::string& path);
// The extension (without the dot) a batch gives its outputs.
std::string extensionOf(OutputFormat format);
// "a GIF", "raw RGB", ...: the output in a sentence.
std::string describedAs(OutputFormat format);
// Formats whose frames show for a time (all but png and rgb).
bool isTimed(OutputFormat format);
