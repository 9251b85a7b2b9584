#include "PngWriter.h"

#include <sys/resource.h>

#include <cstdio>

#include "PngEncoder.h"
#include "ToolError.h"
#include "WriteError.h"
#include "hostlib/Picture.h"

namespace {

struct Field {
  std::size_t start = std::string::npos;
  std::size_t length = 0;
  std::uint32_t width = 0;  // digits of zero padding
};

// Finds the one %d or %0Nd field; "%%" stands for a plain %.
Field findField(const std::string& path) {
  Field field;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    if (i + 1 < path.size() && path[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::uint32_t width = 0;
    while (j < path.size() && path[j] >= '0' && path[j] <= '9' && width < 100) {
      width = width * 10 + static_cast<std::uint32_t>(path[j] - '0');
      ++j;
    }
    const bool padded = j == i + 1 || path[i + 1] == '0';  // %5d would pad with spaces
    if (j >= path.size() || path[j] != 'd' || !padded)
      throw UsageError("'" + path + "': a % in the output name must be %d or %0Nd (or %% for %)");
    if (field.start != std::string::npos)
      throw UsageError("'" + path + "': the output name may hold only one %d field");
    field.start = i;
    field.length = j + 1 - i;
    field.width = width;
    i = j;
  }
  return field;
}

std::string unescapePercent(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

// How many unnamed frame files may stay open until they are all named: half
// the descriptors the process may hold, after raising its own limit to the
// most it is allowed. Frames past that are parked under hidden names.
std::size_t unnamedFilesBudget() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t usable = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
  return static_cast<std::size_t>(usable / 2);
}

}  // namespace

bool PngWriter::isPattern(const std::string& path) {
  return findField(path).start != std::string::npos;
}

std::string PngWriter::unescaped(const std::string& name) { return unescapePercent(name); }

PngWriter::FieldParts PngWriter::fieldParts(const std::string& pattern) {
  const Field field = findField(pattern);
  if (field.start == std::string::npos) return {unescapePercent(pattern), "", 0};
  return {unescapePercent(pattern.substr(0, field.start)),
          unescapePercent(pattern.substr(field.start + field.length)), field.width};
}

std::string PngWriter::expand(const std::string& pattern, std::uint64_t number) {
  const Field field = findField(pattern);
  if (field.start == std::string::npos) return unescapePercent(pattern);
  std::string digits = std::to_string(number);
  if (digits.size() < field.width) digits.insert(0, field.width - digits.size(), '0');
  return unescapePercent(pattern.substr(0, field.start)) + digits +
         unescapePercent(pattern.substr(field.start + field.length));
}

std::vector<std::uint8_t> encodePalettePng(const Picture& picture, const std::string& name,
                                           PngCompression compression,
                                           const std::optional<PixelAspect>& aspect) {
  std::vector<std::uint8_t> bytes;
  PngEncoder encoder(bytes, name, picture.width, picture.height, &picture.palette, compression,
                     aspect);
  for (std::uint32_t y = 0; y < picture.height; ++y) encoder.writeRow(picture.row(y));
  encoder.end();
  return bytes;
}

PngWriter::PngWriter(std::string pathOrPattern, bool numbered, PngCompression pngCompression,
                     std::optional<PixelAspect> aspect, std::uint64_t first)
    : target(std::move(pathOrPattern)),
      pattern(numbered),
      firstNumber(first),
      compression(pngCompression),
      pixelAspect(aspect) {
  if (pattern) descriptorBudget = unnamedFilesBudget();
  // One frame gains nothing from workers.
  pipeline = std::make_unique<EncodePipeline<Encoded>>([this](Encoded& file) { write(file); },
                                                       pattern ? defaultEncodeThreads() : 0);
}

// The files not published go with their OutputFile: nothing of the run is
// left, and nothing before it was touched.
PngWriter::~PngWriter() { pipeline.reset(); }

void PngWriter::add(const Picture& picture) {
  if (!pattern && written != 0) throw ToolError(kExitUnreadable, "one PNG holds one frame");
  ++written;
  std::string name = pattern ? expand(target, firstNumber + written - 1) : target;
  auto frame = std::make_shared<const Picture>(picture);
  pipeline->submit(
      [frame, name = std::move(name), level = compression, aspect = pixelAspect]() mutable {
        Encoded file;
        file.bytes = encodePalettePng(*frame, name, level, aspect);
        file.name = std::move(name);
        return file;
      });
}

void PngWriter::write(Encoded& file) {
  auto output = std::make_unique<OutputFile>(file.name);
  output->write(file.bytes.data(), file.bytes.size());
  output->seal();
  if (output->holdsDescriptor()) {
    if (descriptorsHeld < descriptorBudget || !pattern)
      ++descriptorsHeld;
    else
      output->park();
  }
  files.push_back(std::move(output));
}

// First every frame gets a hidden name (where a full folder would fail:
// then nothing is replaced), then each is renamed onto its final name.
void PngWriter::publishAll() {
  if (files.size() > 1)
    for (const auto& file : files) file->park();
  for (const auto& file : files) file->publish();
  files.clear();
}

void PngWriter::finish() {
  if (written == 0) throw writeError(target, "no frame");
  pipeline->finish();
  publishAll();
}
