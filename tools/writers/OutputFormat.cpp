#include "OutputFormat.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "hostlib/ToolError.h"

namespace {

struct FormatEntry {
  OutputFormat format;
  const char* name;       // the extension and the --to name
  const char* described;  // the output in a sentence
  bool timed;             // its frames show for a time
};

// In the order messages list them.
constexpr FormatEntry kFormats[] = {
    {OutputFormat::gif, "gif", "a GIF", true},     {OutputFormat::png, "png", "a PNG", false},
    {OutputFormat::apng, "apng", "an APNG", true}, {OutputFormat::webp, "webp", "a WebP", true},
    {OutputFormat::mp4, "mp4", "an MP4", true},    {OutputFormat::webm, "webm", "a WebM", true},
    {OutputFormat::rgb, "rgb", "raw RGB", false},
};

const FormatEntry& entryOf(OutputFormat format) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const FormatEntry& entry) { return entry.format == format; });
}

// ".gif, .png, ... or .rgb"
std::string extensionList() {
  std::string list;
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (i != 0) list += i + 1 == std::size(kFormats) ? " or " : ", ";
    list += std::string(".") + kFormats[i].name;
  }
  return list;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

OutputFormat formatNamed(const std::string& name) {
  const std::string n = lowered(name);
  for (const FormatEntry& entry : kFormats)
    if (n == entry.name) return entry.format;
  throw UsageError("flic cannot write '" + name + "': use " + extensionList());
}

OutputFormat formatOfPath(const std::string& path) {
  if (path == "-") return OutputFormat::rgb;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  std::string extension;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = path.substr(dot + 1);
  try {
    return formatNamed(extension);
  } catch (const UsageError&) {
    throw UsageError("cannot tell the output format of '" + path + "': use " + extensionList());
  }
}

std::string extensionOf(OutputFormat format) { return entryOf(format).name; }

std::string describedAs(OutputFormat format) { return entryOf(format).described; }

bool isTimed(OutputFormat format) { return entryOf(format).timed; }
