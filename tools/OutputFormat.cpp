/*
 * Maps between format names, path extensions and OutputFormat values. formatNamed is the one place
 * where text is matched, ignoring case; formatOfPath cuts out the extension and relies on it,
 * replacing its error with one that names the whole path. The other functions go from a format to
 * its extension, its wording in messages or its timing.
 */
#include "OutputFormat.h"

#include <algorithm>
#include <cctype>

#include "hostlib/ToolError.h"

namespace {

constexpr const char* kNames = ".gif, .png, .apng, .webp, .mp4, .webm or .rgb";

// The lambda takes unsigned char because tolower is undefined for negative char values.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

OutputFormat formatNamed(const std::string& name) {
  const std::string n = lowered(name);
  if (n == "gif") return OutputFormat::gif;
  if (n == "png") return OutputFormat::png;
  if (n == "apng") return OutputFormat::apng;
  if (n == "webp") return OutputFormat::webp;
  if (n == "mp4") return OutputFormat::mp4;
  if (n == "webm") return OutputFormat::webm;
  if (n == "rgb") return OutputFormat::rgb;
  throw UsageError("flic cannot write '" + name + "': use " + kNames);
}

OutputFormat formatOfPath(const std::string& path, bool animated) {
  if (path == "-") return OutputFormat::rgb;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  std::string extension;
  // The dot must follow the last slash: "out.d/clip" has no extension, and the empty string then
  // fails in formatNamed.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = path.substr(dot + 1);
  OutputFormat format = OutputFormat::rgb;
  try {
    format = formatNamed(extension);
  } catch (const UsageError&) {
    throw UsageError("cannot tell the output format of '" + path + "': use " + kNames);
  }
  // Only png depends on animated; the other formats are returned as the extension gave them.
  return format == OutputFormat::png && animated ? OutputFormat::apng : format;
}

std::string extensionOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::gif:
      return "gif";
    case OutputFormat::png:
      return "png";
    case OutputFormat::apng:
      return "apng";
    case OutputFormat::webp:
      return "webp";
    case OutputFormat::mp4:
      return "mp4";
    case OutputFormat::webm:
      return "webm";
    case OutputFormat::rgb:
      return "rgb";
  }
  // Reached only by a value that no case names.
  return "";
}

std::string describedAs(OutputFormat format) {
  switch (format) {
    case OutputFormat::gif:
      return "a GIF";
    case OutputFormat::png:
      return "a PNG";
    case OutputFormat::apng:
      return "an APNG";
    case OutputFormat::webp:
      return "a WebP";
    case OutputFormat::mp4:
      return "an MP4";
    case OutputFormat::webm:
      return "a WebM";
    case OutputFormat::rgb:
      return "raw RGB";
  }
  return "";
}

// Every format but these two counts as timed, including one added later.
bool isTimed(OutputFormat format) {
  return format != OutputFormat::png && format != OutputFormat::rgb;
}
