#include "hostlib/Animation.h"

#include <cstring>

#include "host/VornAttributeTags.h"
#include "hostlib/FileStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/ToolError.h"

namespace {

constexpr std::size_t kLongestText = 256;

}  // namespace

Animation::Animation(const ModuleLoader& module, const std::string& path)
    : Animation(module, std::make_unique<FileStream>(path), path) {}

Animation::Animation(const ModuleLoader& module, std::unique_ptr<HostStream> input,
                     const std::string& name)
    : filePath(name), stream(std::move(input)) {
  analyzer.reset(module.newAnalyzer());
  if (!analyzer) throw ToolError(kExitUnreadable, "the reader module made no analyzer");
  const char* formatName = analyzer->formatName();
  about.format = formatName != nullptr ? formatName : "";

  stream->rewind();
  if (analyzer->probe(stream.get(), formatName) != 2) {
    checkStream();
    throw ToolError(kExitUnreadable, filePath +
                                         ": not a FLIC file (the reader module does not "
                                         "recognise it)");
  }
  reader.reset(analyzer->newReader(stream.get()));
  if (!reader) throw ToolError(kExitUnreadable, filePath + ": the reader module made no reader");
  stream->rewind();
  stream->markDecodeStart();
  const std::int32_t opened = reader->open(0);
  lastCut = stream->cutSinceMark();
  if (opened == 0) {
    checkStream();
    throw ToolError(kExitUnreadable,
                    filePath +
                        ": the reader module cannot open it (the file header is incomplete, "
                        "or the image is too large)");
  }
  checkStream();

  about.width = attribute(ImageWidth, "width");
  about.height = attribute(ImageLength, "height");
  about.bits = attribute(BitsPerSample, "bits per sample");
  about.frames = attribute(FrameCount, "frame count");
  about.delayMs = attribute(FrameDelay, "frame delay");
  about.aspectX = attribute(AspectX, "aspect x");
  about.aspectY = attribute(AspectY, "aspect y");
  VornCell cell = 0;
  if (reader->getAttribute(Compression, &cell) != 0 && cell != 0) {
    const char* text = reinterpret_cast<const char*>(cell);
    about.compression.assign(text, strnlen(text, kLongestText));
  }
  about.duration = frameDurationOf(about.delayMs, about.compression);
  if (selectStamp()) {
    about.stampWidth = attribute(ImageWidth, "stamp width");
    about.stampHeight = attribute(ImageLength, "stamp height");
    selectImage();
    // An image of width 0 grants every request, stamp or not; there only a
    // picture that is not the empty image shows that a stamp exists.
    about.hasStamp = about.width != 0 || (about.stampWidth != 0 && about.stampHeight != 0);
  }

  // advance(0) decodes nothing and answers the frame held: 1 when frame 1
  // was decoded, otherwise (the walk still stands before frame 1) the
  // frame count, which differs from 1 only in files of two frames or more.
  if (about.frames >= 2) frame1Decoded = reader->advance(0) == 1;
  checkStream();
}

std::uint32_t Animation::attribute(std::uint32_t tag, const char* name) {
  VornCell cell = 0;
  if (reader->getAttribute(tag, &cell) == 0)
    throw ToolError(kExitUnreadable,
                    filePath + ": the reader module does not answer the " + name + " attribute");
  return static_cast<std::uint32_t>(cell);
}

void Animation::checkStream() {
  if (!stream->readError().empty())
    throw ToolError(kExitUnreadable, filePath + ": read error: " + stream->readError());
}

bool Animation::step() {
  stream->markDecodeStart();
  const std::int32_t now = reader->advance(1);
  // A still picture decodes nothing on a step (the reader only looks for a
  // frame behind it, and may find the end of the file there).
  lastCut = about.frames > 1 ? stream->cutSinceMark() : HostStream::Cut::none;
  checkStream();
  if (now <= 0) return false;
  held = static_cast<std::uint32_t>(now);
  return true;
}

bool Animation::selectStamp() {
  const std::uint32_t stampWidth = 0;  // width 0 asks for the postage stamp
  return reader->requestAttribute(ImageWidth, &stampWidth) != 0;
}

void Animation::selectImage() {
  const std::uint32_t imageWidth = about.width;
  reader->requestAttribute(ImageWidth, &imageWidth);
}

void Animation::read(Picture& picture) {
  picture.width = attribute(ImageWidth, "width");
  picture.height = attribute(ImageLength, "height");
  VornCell cell = 0;
  if (reader->getAttribute(ColorMap, &cell) == 0 || cell == 0)
    throw ToolError(kExitUnreadable, filePath + ": the reader module gives no colour map");
  std::memcpy(picture.palette.data(), reinterpret_cast<const std::uint8_t*>(cell),
              picture.palette.size());
  picture.indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    if (reader->readRow(static_cast<std::int32_t>(y),
                        picture.indices.data() + static_cast<std::size_t>(y) * picture.width) == 0)
      throw ToolError(kExitUnreadable,
                      filePath + ": the reader module refuses row " + std::to_string(y));
  }
}
