/*
 * Drives the module's analyzer and reader over one stream and turns their integer answers into
 * enums, names and flags. A probe comes first, then a reader over the header or the whole file;
 * the attribute, selection, step and row calls use that reader without checking for it, so they
 * need an open that made one. Each decode is bracketed by a mark on the stream, from which cut and
 * recordDamaged are worked out for the caller.
 */
#include "hostlib/ReaderSession.h"

#include <cstring>

#include "host/VornAttributeTags.h"

namespace {

// The most bytes taken from the module's compression text, so that reading stops there even if no
// terminator comes.
constexpr std::size_t kLongestText = 256;

}  // namespace

// The old reader goes before the analyzer is replaced, and made is owned from here on, whatever
// the answer. Only a probe result of 2 counts as recognised.
ReaderSession::Opened ReaderSession::probe(VornFileAnalyzer* made) {
  reader.reset();
  analyzer.reset(made);
  if (!analyzer) return Opened::noAnalyzer;
  in->rewind();
  return analyzer->probe(in.get(), analyzer->formatName()) == 2 ? Opened::ok : Opened::notFlic;
}

ReaderSession::Opened ReaderSession::open(VornFileAnalyzer* made) {
  const Opened probed = probe(made);
  return probed == Opened::ok ? openWhole() : probed;
}

ReaderSession::Opened ReaderSession::openHeader(VornFileAnalyzer* made) {
  const Opened probed = probe(made);
  if (probed != Opened::ok) return probed;
  // probe() has already released the earlier reader, so none is left reading from the view
  // replaced here.
  headerView = std::make_unique<HeaderOnlyStream>(*in);
  reader.reset(analyzer->newReader(headerView.get()));
  if (!reader) return Opened::noReader;
  in->rewind();
  return reader->open(0) != 0 ? Opened::ok : Opened::refused;
}

// Uses the analyzer kept by the last probe, so a probe has to come first. The old reader is
// released before a new one is made on the stream.
ReaderSession::Opened ReaderSession::openWhole() {
  reader.reset();
  if (!analyzer) return Opened::noAnalyzer;
  reader.reset(analyzer->newReader(in.get()));
  if (!reader) return Opened::noReader;
  in->rewind();
  in->expectOpen();
  // Set before open(), which decodes frame 1, so that cutSinceMark() covers that decode.
  in->markDecodeStart();
  const std::int32_t opened = reader->open(0);
  cut = in->cutSinceMark();
  recordDamaged = false;
  noteFrameRecord();
  return opened != 0 ? Opened::ok : Opened::refused;
}

// Only ever sets the flag; openWhole() alone clears it. A record size of 10 sets it, 16 does not.
void ReaderSession::noteFrameRecord() {
  if (in->frameRecordSeen() && in->frameRecordSize() < HostStream::kFrameHeaderBytes)
    recordDamaged = true;
}

const char* ReaderSession::formatName() const {
  const char* name = analyzer ? analyzer->formatName() : nullptr;
  return name != nullptr ? name : "";
}

// The value is left untouched when the module does not answer.
bool ReaderSession::attribute(std::uint32_t tag, std::uint32_t& value) const {
  VornCell cell = 0;
  if (reader->getAttribute(tag, &cell) == 0) return false;
  value = static_cast<std::uint32_t>(cell);
  return true;
}

const char* ReaderSession::readInfo(AnimationInfo& about) const {
  about.format = formatName();
  const struct {
    std::uint32_t tag;
    std::uint32_t AnimationInfo::*field;
    const char* name;
  } fields[] = {
      {ImageWidth, &AnimationInfo::width, "width"},
      {ImageLength, &AnimationInfo::height, "height"},
      {BitsPerSample, &AnimationInfo::bits, "bits per sample"},
      {FrameCount, &AnimationInfo::frames, "frame count"},
      {FrameDelay, &AnimationInfo::delayMs, "frame delay"},
      {AspectX, &AnimationInfo::aspectX, "aspect x"},
      {AspectY, &AnimationInfo::aspectY, "aspect y"},
  };
  // The table's order decides which name is answered. Fields before the failing one are already
  // filled in.
  for (const auto& field : fields)
    if (!attribute(field.tag, about.*field.field)) return field.name;
  // The compression is optional: no answer, or a cell of 0, leaves the text as it was and is not
  // reported. Otherwise the cell holds the address of the text.
  VornCell cell = 0;
  if (reader->getAttribute(Compression, &cell) != 0 && cell != 0) {
    const char* text = reinterpret_cast<const char*>(cell);
    about.compression.assign(text, strnlen(text, kLongestText));
  }
  about.duration = frameDurationOf(about.delayMs, about.compression);
  return nullptr;
}

const char* ReaderSession::readStamp(AnimationInfo& about) {
  if (!selectStamp()) return nullptr;
  if (!attribute(ImageWidth, about.stampWidth)) return "stamp width";
  if (!attribute(ImageLength, about.stampHeight)) return "stamp height";
  // Without this the reader would go on serving the stamp. It needs the image's width, so
  // readInfo() has to run before.
  selectImage(about.width);
  // An image of width 0 grants every request, stamp or not; there only a
  // picture that is not the empty image shows that a stamp exists.
  about.hasStamp = about.width != 0 || (about.stampWidth != 0 && about.stampHeight != 0);
  return nullptr;
}

bool ReaderSession::selectStamp() {
  const std::uint32_t stampWidth = 0;  // width 0 asks for the postage stamp
  return reader->requestAttribute(ImageWidth, &stampWidth) != 0;
}

void ReaderSession::selectImage(std::uint32_t imageWidth) {
  reader->requestAttribute(ImageWidth, &imageWidth);
}

bool ReaderSession::firstFrameDecoded(std::uint32_t frames) {
  if (recordDamaged) return false;
  return frames < 2 || reader->advance(0) == 1;
}

std::int32_t ReaderSession::step(std::uint32_t frames) {
  // The module is not asked again after a damaged record. Clearing cut makes the caller report
  // damage, not the end of the file.
  if (recordDamaged) {
    cut = HostStream::Cut::none;
    return 0;
  }
  in->markDecodeStart();
  const std::int32_t now = reader->advance(1);
  cut = frames > 1 ? in->cutSinceMark() : HostStream::Cut::none;
  // A still decodes nothing on a step: its frame 1 was judged at opening.
  if (frames > 1 && now > 0) noteFrameRecord();
  // A bad record overrules the module: if it answers 4 for a frame whose record gives 10 bytes,
  // the step still answers 0 with no cut, and frame 4 is reported as damaged.
  if (!recordDamaged) return now;
  cut = HostStream::Cut::none;
  return 0;
}

ReaderSession::PictureRead ReaderSession::read(Picture& picture, std::uint64_t maxPixels,
                                               std::uint32_t& refusedRow) const {
  if (!attribute(ImageWidth, picture.width)) return PictureRead::noWidth;
  if (!attribute(ImageLength, picture.height)) return PictureRead::noHeight;
  // Multiplied in 64 bits: 70000 x 70000 would wrap to 605,032,704 in 32 bits and could pass the
  // limit.
  if (std::uint64_t{picture.width} * picture.height > maxPixels) return PictureRead::tooLarge;
  VornCell cell = 0;
  if (reader->getAttribute(ColorMap, &cell) == 0 || cell == 0) return PictureRead::noColourMap;
  std::memcpy(picture.palette.data(), reinterpret_cast<const std::uint8_t*>(cell),
              picture.palette.size());
  picture.indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // Rows are packed without padding: at width 320, row 3 starts at byte 960. When a row is
  // refused, the rows before it are already copied.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    if (reader->readRow(static_cast<std::int32_t>(y),
                        picture.indices.data() + static_cast<std::size_t>(y) * picture.width) ==
        0) {
      refusedRow = y;
      return PictureRead::rowRefused;
    }
  }
  return PictureRead::ok;
}

// The pointer leads to the module's own memory; nothing is copied here, unlike in read().
const std::uint8_t* ReaderSession::colourMap() const {
  VornCell cell = 0;
  if (reader->getAttribute(ColorMap, &cell) == 0 || cell == 0) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(cell);
}

bool ReaderSession::readRow(std::uint32_t y, std::uint8_t* destination) const {
  return reader->readRow(static_cast<std::int32_t>(y), destination) != 0;
}
