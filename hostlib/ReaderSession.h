// The module's analyzer and reader over one host stream, every call
// answering whether the module obliged, without exceptions (the browser
// build has none). Animation words the failures for flic and the pixbuf
// loader; the browser player hands them to its page as codes. Every host
// thus makes the same calls in the same order, and its stream sees the
// same reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "hostlib/FrameDuration.h"
#include "hostlib/HeaderOnlyStream.h"
#include "hostlib/HostStream.h"
#include "hostlib/Picture.h"

struct AnimationInfo {
  std::string format;  // the analyzer's format name
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t frames = 0;
  std::uint32_t delayMs = 0;  // as the module answers it (FLI: truncated)
  FrameDuration duration;     // exact, from delayMs and the compression
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
  std::string compression;
  bool hasStamp = false;
  std::uint32_t stampWidth = 0;
  std::uint32_t stampHeight = 0;
};

class ReaderSession {
 public:
  explicit ReaderSession(std::unique_ptr<HostStream> input) : in(std::move(input)) {}
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  enum class Opened { ok, noAnalyzer, notFlic, noReader, refused };
  // Probes the stream with made (taken over; null when the module made no
  // analyzer), then opens a reader on it (which decodes frame 1),
  // rewinding before each.
  Opened open(VornFileAnalyzer* made);
  // The same in two steps, so that a host can check the header's sizes
  // before anything is decoded: openHeader() probes as open() does and
  // opens a reader that sees the file header alone (it decodes no frame;
  // readInfo() then answers the header's attributes); openWhole() replaces
  // it with a reader over the whole file, opened as open() opens it.
  Opened openHeader(VornFileAnalyzer* made);
  Opened openWhole();
  // The analyzer's format name ("" without one).
  const char* formatName() const;

  // Reads the header's attributes, from the width to the compression, and
  // works out the exact frame duration. Answers the name of the first
  // attribute the module leaves unanswered, or null when it answers all.
  const char* readInfo(AnimationInfo& about) const;
  // Whether a postage stamp is served and, if so, its size (the image is
  // selected again after). Answers the name of an unanswered attribute, or
  // null.
  const char* readStamp(AnimationInfo& about);

  bool attribute(std::uint32_t tag, std::uint32_t& value) const;
  // Serves the postage stamp instead of the image; false when there is none.
  bool selectStamp();
  void selectImage(std::uint32_t imageWidth);

  // A frame record smaller than its own 16-byte header cannot be followed:
  // the next frame would start inside it (a size of 0 makes every later
  // frame the same one). Such a frame counts as damaged for every host,
  // whatever the module made of it: frame 1 as not decoded, a later frame
  // as a refused step, and nothing steps on after it.
  bool frameRecordDamaged() const { return recordDamaged; }

  // False when the module could not decode frame 1. advance(0) decodes
  // nothing and answers the frame held: 1 when frame 1 was decoded,
  // otherwise (the walk still stands before frame 1) the frame count,
  // which differs from 1 only in files of two frames or more.
  bool firstFrameDecoded(std::uint32_t frames);
  // One frame on: the frame number now held, 0 or less when the module
  // refuses (a damaged frame). frames is the file's frame count.
  std::int32_t step(std::uint32_t frames);
  // How the last decode (frame 1 when opening, then the last step) met the
  // end of the file. A still picture decodes nothing on a step (the reader
  // only looks for a frame behind it, and may find the end of the file
  // there), so its steps are never cut.
  HostStream::Cut lastCut() const { return cut; }

  enum class PictureRead { ok, noWidth, noHeight, tooLarge, noColourMap, rowRefused };
  // Copies the selected picture and its palette; a picture of more than
  // maxPixels is refused before anything is allocated. refusedRow names the
  // row the module refused.
  PictureRead read(Picture& picture, std::uint64_t maxPixels, std::uint32_t& refusedRow) const;

  // The selected picture's 768-byte palette, or null when the module gives
  // none; and row y of it copied to destination (as wide as the module's
  // width answer), false when the module refuses the row. For hosts that
  // keep pictures in buffers of their own.
  const std::uint8_t* colourMap() const;
  bool readRow(std::uint32_t y, std::uint8_t* destination) const;

  const HostStream& stream() const { return *in; }
  // The reader itself (null before a reader was made), for a host that
  // links the module in and so knows its type (libflic).
  VornImageReader* moduleReader() const { return reader.get(); }

 private:
  std::unique_ptr<HostStream> in;
  VornOwned<VornFileAnalyzer> analyzer;
  std::unique_ptr<HeaderOnlyStream> headerView;  // what openHeader()'s reader reads
  VornOwned<VornImageReader> reader;             // released first: it closes the stream
  HostStream::Cut cut = HostStream::Cut::none;
  bool recordDamaged = false;

  Opened probe(VornFileAnalyzer* made);
  void noteFrameRecord();
};
