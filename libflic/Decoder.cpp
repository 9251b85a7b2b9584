/*
 * Drives a playback session over a FLIC stream and hands its frames to the caller as indices or
 * colours. Opening checks the header against the limits, builds the session and stands on frame 1;
 * nextFrame then gives that frame without stepping and steps before each later one. The session
 * supplies rows and the palette, while memory keeps the last frame so that changes can be
 * recorded. The flags given, failed and halt carry the state between calls, and opening afresh
 * resets them. The stamp is read by switching the session to it and back.
 */
#include "libflic/Decoder.h"

#include <cstring>
#include <new>

#include "host/VornAttributeTags.h"
#include "hostlib/ColourTable.h"
#include "hostlib/PixelAspect.h"
#include "libflic/Streams.h"
#include "module/FlicFileAnalyzer.h"
#include "reader/FlicHeader.h"
#include "reader/FlicImageReader.h"

namespace {

// What the reader needs beside the picture: the palette, the input window
// and the stamp's palette, with room to spare.
constexpr std::uint64_t kReaderOverhead = 16 * 1024;

// The header as the file holds it, read before the reader opens so that a
// picture beyond the limits is refused before anything is allocated.
bool peekHeader(HostStream& stream, FlicHeader& header) {
  // A source shorter than the header answers false, just as bytes that do not parse do; openAfresh
  // tells a failed read apart by asking the stream for its error.
  std::uint8_t bytes[FlicHeader::kSize];
  stream.rewind();
  if (stream.read(bytes, sizeof bytes) != sizeof bytes) return false;
  return parseFlicHeader(bytes, header);
}

// Checks a caller's buffer for a picture of width x height.
flic_error checkBuffer(flic_format format, const void* pixels, std::size_t stride,
                       std::size_t bufferSize, std::uint32_t width, std::uint32_t height) {
  // An unknown format has 0 bytes a pixel, which makes it an argument error before any size is
  // computed.
  const std::size_t pixelBytes = bytesPerPixel(format);
  if (pixelBytes == 0 || pixels == nullptr) return FLIC_ERR_ARGUMENT;
  const std::uint64_t rowBytes = std::uint64_t{width} * pixelBytes;
  if (stride < rowBytes) return FLIC_ERR_ARGUMENT;
  // Without rows there is nothing to write, and height - 1 below would wrap round.
  if (height == 0) return FLIC_OK;
  if (rowBytes > bufferSize) return FLIC_ERR_BUFFER;
  // (height - 1) x stride + rowBytes <= bufferSize, without overflow.
  const std::size_t rowsAbove = height - 1;
  // Dividing avoids the product, which could overflow with a huge stride. For 320 x 200 in RGB
  // with stride 960, a buffer of 192,000 bytes leaves 191,040 after the last row, and over 199
  // rows that is exactly 960, so it fits. One byte less gives 959 and the buffer is refused. The
  // last row needs its pixels only, not a full stride.
  return rowsAbove != 0 && stride > (bufferSize - rowBytes) / rowsAbove ? FLIC_ERR_BUFFER : FLIC_OK;
}

// Expects indices packed at width bytes a row and a buffer that checkBuffer has accepted; the
// stride applies to the output alone.
void writePixels(flic_format format, const std::uint8_t* indices, const Palette& colours,
                 std::uint32_t width, std::uint32_t height, void* pixels, std::size_t stride) {
  auto* out = static_cast<std::uint8_t*>(pixels);
  if (format == FLIC_INDICES) {
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(out + y * stride, indices + static_cast<std::size_t>(y) * width, width);
    return;
  }
  ColourTable table;
  table.load(colours);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = indices + static_cast<std::size_t>(y) * width;
    if (format == FLIC_RGB)
      table.convert(row, width, out + y * stride);
    else
      table.convertRgba(row, width, out + y * stride);
  }
}

}  // namespace

std::size_t bytesPerPixel(flic_format format) {
  switch (format) {
    case FLIC_INDICES:
      return 1;
    case FLIC_RGB:
      return 3;
    case FLIC_RGBA:
      return 4;
    case FLIC_FORMAT_MAX_ENUM:
      break;
  }
  // 0 stands for an unknown format, and the callers use it as their test for one.
  return 0;
}

flic_decoder::flic_decoder(Source from, const flic_options& options)
    : source(from),
      allocator(options.allocator, options.max_bytes),
      maxPixels(options.max_pixels),
      memory(allocator) {}

flic_decoder::~flic_decoder() {
  session.reset();  // first: the reader marks rows in memory's block
  memory.reset();
  // Closed last, once the session and its stream are gone, since that stream reads through the
  // file.
  if (source.file != nullptr) std::fclose(source.file);
}

// Makes a new stream over the same source at each open. A path and the caller's callbacks both
// arrive as source.io, so a null read callback is what marks a memory source. A rewind therefore
// reuses the file already open rather than opening the path again.
std::unique_ptr<HostStream> flic_decoder::newStream() const {
  if (source.io.read != nullptr) return std::make_unique<CallbackStream>(source.io);
  return std::make_unique<MemoryStream>(source.bytes, source.size);
}

// To be called only after an allocation was refused: with neither flag set it would still answer
// that memory ran out. When both are set, the limit wins.
flic_error flic_decoder::allocationFailure() const {
  return allocator.limitRefused() ? FLIC_ERR_LIMIT : FLIC_ERR_NO_MEMORY;
}

flic_error flic_decoder::readError() const {
  return session->stream().readError().empty() ? FLIC_OK : FLIC_ERR_IO;
}

flic_error flic_decoder::openFailure(const PlaybackStatus& why) const {
  switch (why.reason) {
    case PlaybackReason::readError:
      return FLIC_ERR_IO;
    case PlaybackReason::notFlic:
      return FLIC_ERR_NOT_FLIC;
    // The analyzer is made with a nothrow new in openAfresh, so the lack of one is taken as a
    // shortage of memory.
    case PlaybackReason::noAnalyzer:
    case PlaybackReason::noReader:
      return FLIC_ERR_NO_MEMORY;
    case PlaybackReason::openRefused:
      // A refused open may come from a bad header or from a block the reader could not get. The
      // allocator's refusal flags tell the two apart, which is why openAfresh clears them before
      // it starts.
      return allocator.limitRefused() || allocator.callerRefused() ? allocationFailure()
                                                                   : FLIC_ERR_HEADER;
    case PlaybackReason::imageTooLarge:
    case PlaybackReason::stampTooLarge:
    case PlaybackReason::runTooLarge:
      return FLIC_ERR_LIMIT;
    case PlaybackReason::emptyImage:
      return FLIC_ERR_EMPTY_IMAGE;
    case PlaybackReason::noFrames:
      return FLIC_ERR_NO_FRAMES;
    case PlaybackReason::endsBeforeFrame:
    case PlaybackReason::endsInsideFrame:
    case PlaybackReason::frameDamaged:
      return FLIC_ERR_STOPPED;
    case PlaybackReason::none:
    case PlaybackReason::unanswered:
    case PlaybackReason::noColourMap:
    case PlaybackReason::rowRefused:
      break;
  }
  return FLIC_ERR_INTERNAL;
}

flic_error flic_decoder::open() {
  // Keeps the answer, because nextFrame and readStamp return it before they touch a session that a
  // failed open may have left unset.
  opening = openAfresh();
  return opening;
}

flic_error flic_decoder::openAfresh() {
  // The session goes before the memory, as in the destructor: its reader holds the row marks
  // inside that memory. Both go before the new ones are made, so the old blocks no longer count
  // against the byte limit.
  session.reset();
  memory.reset();
  allocator.clearRefusals();
  about = {};
  held = 1;
  // With given false the next nextFrame delivers the frame the session stands on, without a step;
  // clearing failed and halt lifts an earlier read error or stop.
  given = frame1Cut = failed = false;
  halt = {};
  haltText.clear();

  std::unique_ptr<HostStream> stream = newStream();
  // The header as the file holds it, so that the reader (which allocates
  // the picture as it opens) is not made for a picture beyond the limits.
  FlicHeader header;
  const bool headerRead = peekHeader(*stream, header);
  // Asked before the header is judged, so that a read failure is not taken for a file that is no
  // FLIC. A file that is merely too short goes on to the session, which words the refusal.
  if (!stream->readError().empty()) return FLIC_ERR_IO;
  // Counted in 64 bits. For 320 x 200 this is 64,000 pixels, and the byte estimate below is 2 x
  // 64,000 + 16,384 = 144,384; a max_bytes of just that passes this check, one byte less is
  // refused.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (headerRead && maxPixels != 0 && pixels > maxPixels) return FLIC_ERR_LIMIT;
  // The reader's picture and the frame given.
  if (headerRead && allocator.limit() != 0 && 2 * pixels + kReaderOverhead > allocator.limit())
    return FLIC_ERR_LIMIT;

  DecodeLimits limits;
  // A max_pixels of 0 means no limit to the caller, but the session's limits need their own value
  // for that.
  limits.picturePixels = maxPixels != 0 ? maxPixels : DecodeLimits::kUnlimited;
  limits.totalPixels = DecodeLimits::kUnlimited;  // a caller plays on for as long as it likes
  session = std::make_unique<Playback>(std::move(stream), limits);
  const PlaybackStatus opened = session->open(new (std::nothrow) FlicFileAnalyzer(allocator));
  if (!opened.ok()) return openFailure(opened);
  // Frame 1's stop is given as a stop, after the frame when it stands as
  // far as the file goes; a header without pictures is refused.
  const PlaybackStatus why = session->playable();
  // A stop at frame 1 is noted and the open goes on: the info is still filled and the caller gets
  // a decoder, whose first nextFrame answers the stop. Reasons that do not concern a frame fail
  // the open.
  if (why.atFrame())
    setStop(why);
  else if (!why.ok())
    return openFailure(why);
  frame1Cut = why.ok() && session->firstFrameCut();

  const AnimationInfo& facts = session->info();
  about.width = facts.width;
  about.height = facts.height;
  about.frame_count = facts.frames;
  about.duration_num = facts.duration.num;
  about.duration_den = facts.duration.den;
  about.delay_ms = facts.delayMs;
  about.aspect_x = facts.aspectX;
  about.aspect_y = facts.aspectY;
  // The pixel's shape by the rule every host follows (square beyond 4:1).
  const PixelAspect pixel = pixelAspectOf(facts.aspectX, facts.aspectY).value_or(PixelAspect{});
  about.pixel_aspect_num = pixel.x;
  about.pixel_aspect_den = pixel.y;
  // Any other compression name counts as FLC.
  about.kind = facts.compression == "FLI PACKBITS" ? FLIC_KIND_FLI : FLIC_KIND_FLC;
  about.has_ring_frame = headerRead && header.looped ? 1 : 0;
  // A stamp with a side of 0 is reported as absent, and its size fields stay 0.
  about.has_stamp = facts.hasStamp && facts.stampWidth != 0 && facts.stampHeight != 0 ? 1 : 0;
  if (about.has_stamp != 0) {
    about.stamp_width = facts.stampWidth;
    about.stamp_height = facts.stampHeight;
  }

  // Needs the size in about, and must come before the reader is given the row marks, which lie in
  // this block.
  if (!memory.allocate(about.width, about.height)) return allocationFailure();
  // The reader is the module's own (made by the FlicFileAnalyzer above).
  static_cast<FlicImageReader*>(session->moduleReader())->watchRows(memory.rowMarks());
  return FLIC_OK;
}

flic_error flic_decoder::step() {
  // After a frame 1 cut short the policy answers its stop at once.
  const PlaybackStatus stepped = session->step();
  // A read error is kept apart from a stop: it sets failed and leaves halt alone, so later calls
  // answer FLIC_ERR_IO while flic_get_stop still reports no stop.
  if (stepped.reason == PlaybackReason::readError) {
    failed = true;
    return FLIC_ERR_IO;
  }
  if (!stepped.ok()) {
    setStop(stepped);
    return stepped.atFrame() ? FLIC_ERR_STOPPED : FLIC_ERR_INTERNAL;
  }
  // Taken from the session rather than counted here, because playback returns to frame 1 after the
  // last frame.
  held = session->frameNumber();
  return FLIC_OK;
}

// Reads whichever picture the session has selected. rows must hold height rows at the given
// stride; readRow takes no width, so the served size is compared first, or a differing picture
// could write past the row.
flic_error flic_decoder::readPicture(std::uint32_t width, std::uint32_t height, std::uint8_t* rows,
                                     std::size_t stride, Palette& colours) const {
  std::uint32_t servedWidth = 0;
  std::uint32_t servedHeight = 0;
  if (!session->attribute(ImageWidth, servedWidth) ||
      !session->attribute(ImageLength, servedHeight) || servedWidth != width ||
      servedHeight != height)
    return FLIC_ERR_INTERNAL;
  const std::uint8_t* map = session->colourMap();
  if (map == nullptr) return FLIC_ERR_INTERNAL;
  std::memcpy(colours.data(), map, colours.size());
  for (std::uint32_t y = 0; y < height; ++y)
    if (!session->readRow(y, rows + y * stride)) return FLIC_ERR_INTERNAL;
  return FLIC_OK;
}

// Checks that the session still serves the picture the buffers were sized for, then lends its
// colour map. The pointer is the session's own, so nextFrame copies from it before it returns.
flic_error flic_decoder::imagePalette(const std::uint8_t*& colours) const {
  std::uint32_t servedWidth = 0;
  std::uint32_t servedHeight = 0;
  if (!session->attribute(ImageWidth, servedWidth) ||
      !session->attribute(ImageLength, servedHeight) || servedWidth != about.width ||
      servedHeight != about.height)
    return FLIC_ERR_INTERNAL;
  colours = session->colourMap();
  return colours == nullptr ? FLIC_ERR_INTERNAL : FLIC_OK;
}

flic_error flic_decoder::nextFrame(flic_format format, void* pixels, std::size_t stride,
                                   std::size_t bufferSize, std::uint8_t* palette,
                                   flic_frame* frame) {
  if (opening != FLIC_OK) return opening;
  // Checked before the stop and before the step: a bad call is reported as such even after
  // playback has stopped, and it does not use up a frame.
  if (const flic_error bad =
          checkBuffer(format, pixels, stride, bufferSize, about.width, about.height);
      bad != FLIC_OK)
    return bad;
  if (failed) return FLIC_ERR_IO;
  if (!halt.ok()) return FLIC_ERR_STOPPED;
  // The frame an open stands on is given first, and only after that does each call step. A refused
  // step returns before any row is written.
  if (given)
    if (const flic_error stepped = step(); stepped != FLIC_OK) return stepped;

  const std::uint8_t* colours = nullptr;
  if (const flic_error served = imagePalette(colours); served != FLIC_OK) return served;
  auto* out = static_cast<std::uint8_t*>(pixels);
  const flic_error gave = format == FLIC_INDICES ? giveIndices(out, stride, colours, frame)
                                                 : giveColours(format, out, stride, colours, frame);
  if (gave != FLIC_OK) {
    memory.forget();  // the frame kept may stand half compared
    return gave;
  }
  // Copied only once all rows are out, so a failed call leaves the caller's palette as it was.
  if (palette != nullptr) std::memcpy(palette, colours, sizeof(Palette));
  given = true;
  return FLIC_OK;
}

flic_error flic_decoder::giveIndices(std::uint8_t* pixels, std::size_t stride,
                                     const std::uint8_t* colours, flic_frame* frame) {
  // The rows go straight into the caller's buffer.
  if (frame == nullptr) {
    // No record asked for: the frame is not kept, nor the next compared.
    memory.forget();
    for (std::uint32_t y = 0; y < about.height; ++y)
      if (!session->readRow(y, pixels + y * stride)) return FLIC_ERR_INTERNAL;
    return FLIC_OK;
  }
  // Each row compared while it is fresh in the cache.
  memory.begin(colours);
  // The rows are read into the caller's buffer and compared from there, with no scratch row
  // between. Every row is read, as this buffer need not hold the frame before.
  for (std::uint32_t y = 0; y < about.height; ++y) {
    std::uint8_t* row = pixels + y * stride;
    if (!session->readRow(y, row)) return FLIC_ERR_INTERNAL;
    memory.row(y, row);
  }
  record(memory.finish(), frame);
  return FLIC_OK;
}

flic_error flic_decoder::giveColours(flic_format format, std::uint8_t* pixels, std::size_t stride,
                                     const std::uint8_t* colours, flic_frame* frame) {
  memory.begin(colours);
  ColourTable table;
  // Loaded once for the whole frame, from the palette memory holds after begin has been given the
  // new colours.
  table.load(memory.keptPalette());
  std::uint8_t* scratch = memory.scratchRow();
  for (std::uint32_t y = 0; y < about.height; ++y) {
    // A row the reader did not write is the row kept.
    if (memory.rowNeeded(y)) {
      // The indices go to a scratch row first, so that memory can compare them with the row it
      // keeps.
      if (!session->readRow(y, scratch)) return FLIC_ERR_INTERNAL;
      memory.row(y, scratch);
    } else {
      memory.sameRow(y);
    }
    // Rows that were not read again are converted too: a palette change may recolour them, and the
    // caller may pass another buffer each time.
    if (format == FLIC_RGB)
      table.convert(memory.keptRow(y), about.width, pixels + y * stride);
    else
      table.convertRgba(memory.keptRow(y), about.width, pixels + y * stride);
  }
  record(memory.finish(), frame);
  return FLIC_OK;
}

void flic_decoder::record(const FrameChanges& changes, flic_frame* frame) const {
  if (frame == nullptr) return;
  *frame = {};
  frame->number = held;
  // Tied to frame 1, the only frame that may be given incomplete.
  frame->cut_short = frame1Cut && held == 1 ? 1 : 0;
  frame->changed = changes.changed;
  frame->recoloured = changes.recoloured;
  frame->palette_first = changes.paletteFirst;
  frame->palette_count = changes.paletteCount;
}

flic_error flic_decoder::readStamp(flic_format format, void* pixels, std::size_t stride,
                                   std::size_t bufferSize, std::uint8_t* palette,
                                   std::uint32_t* width, std::uint32_t* height) {
  if (opening != FLIC_OK) return opening;
  // Comes before the size is looked up, so a caller asking for the size alone must still pass a
  // known format and a non-null pixels.
  if (bytesPerPixel(format) == 0 || pixels == nullptr) return FLIC_ERR_ARGUMENT;
  if (about.has_stamp == 0 || !session->selectStamp()) return FLIC_ERR_NO_STAMP;
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
  // From here on errors go into result instead of returning, so that the session is switched back
  // to the image at the end.
  flic_error result = FLIC_OK;
  if (!session->attribute(ImageWidth, stampWidth) || !session->attribute(ImageLength, stampHeight))
    result = FLIC_ERR_INTERNAL;
  else if (stampWidth == 0 || stampHeight == 0)
    result = FLIC_ERR_NO_STAMP;
  // Set before the buffer is checked, so that a caller whose buffer was too small learns the size
  // it needs.
  if (width != nullptr) *width = stampWidth;
  if (height != nullptr) *height = stampHeight;
  if (result == FLIC_OK)
    result = checkBuffer(format, pixels, stride, bufferSize, stampWidth, stampHeight);
  if (result == FLIC_OK) {
    // The whole stamp is read into a block of its own first, so a row that fails leaves the
    // caller's buffer untouched. The block counts against max_bytes while it lives, so this call
    // can meet the limit even though the open did not.
    Block rows(allocator);
    Palette colours{};
    if (!rows.allocate(static_cast<std::size_t>(stampWidth) * stampHeight))
      result = allocationFailure();
    else
      result = readPicture(stampWidth, stampHeight, rows.data(), stampWidth, colours);
    if (result == FLIC_OK) {
      writePixels(format, rows.data(), colours, stampWidth, stampHeight, pixels, stride);
      if (palette != nullptr) std::memcpy(palette, colours.data(), colours.size());
    }
  }
  // Without this the next frame would be served at the stamp's size and imagePalette would refuse
  // it.
  session->selectImage();
  return result;
}

flic_stop flic_decoder::stop() const {
  switch (halt.reason) {
    case PlaybackReason::endsBeforeFrame:
      return {FLIC_STOP_ENDS_BEFORE_FRAME, halt.frame};
    case PlaybackReason::endsInsideFrame:
      return {FLIC_STOP_ENDS_INSIDE_FRAME, halt.frame};
    case PlaybackReason::frameDamaged:
      return {FLIC_STOP_FRAME_DAMAGED, halt.frame};
    // Reasons that name no frame are reported as no stop.
    default:
      break;
  }
  return {FLIC_STOP_NONE, 0};
}
