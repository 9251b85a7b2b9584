// The decoder behind the C interface: the playback policy every host keeps
// (hostlib/PlaybackPolicy.h) over one of the library's streams, its
// reasons mapped to flic_error and flic_stop and its words given as the
// stop's text: frame 1 as far as the file goes (marked cut_short when the
// file ends inside it), then a stop at the first frame the file ends
// before or inside, or that the reader cannot decode. It keeps the frame
// it gave last, to tell what changed, and has the reader note the spans
// of the rows it writes, so that only those are compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "flic/flic.h"
#include "hostlib/PlaybackPolicy.h"
#include "libflic/CountingAllocator.h"
#include "libflic/FrameChanges.h"

// Where the bytes come from; a stream is made from it at each opening.
struct Source {
  const std::uint8_t* bytes = nullptr;  // memory
  std::uint64_t size = 0;
  flic_io io{};               // callbacks (io.read not null)
  std::FILE* file = nullptr;  // a path: owned, behind io
};

struct flic_decoder {
 public:
  flic_decoder(Source from, const flic_options& options);
  ~flic_decoder();
  flic_decoder(const flic_decoder&) = delete;
  flic_decoder& operator=(const flic_decoder&) = delete;

  // Opens the file afresh, to before frame 1.
  flic_error open();
  const flic_info& info() const { return about; }

  flic_error nextFrame(flic_format format, void* pixels, std::size_t stride, std::size_t bufferSize,
                       std::uint8_t* palette, flic_frame* frame);
  flic_error readStamp(flic_format format, void* pixels, std::size_t stride, std::size_t bufferSize,
                       std::uint8_t* palette, std::uint32_t* width, std::uint32_t* height);

  flic_stop stop() const;
  const char* stopText() const { return haltText.c_str(); }

 private:
  flic_error openAfresh();
  std::unique_ptr<HostStream> newStream() const;
  flic_error openFailure(const PlaybackStatus& why) const;
  flic_error allocationFailure() const;
  flic_error readError() const;
  // Steps to the frame due; FLIC_ERR_STOPPED (halt set) when the policy stops there.
  flic_error step();
  // Copies the selected picture, width x height, into rows and its palette.
  flic_error readPicture(std::uint32_t width, std::uint32_t height, std::uint8_t* rows,
                         std::size_t stride, Palette& colours) const;
  // The image's palette, once the image is found selected at its size.
  flic_error imagePalette(const std::uint8_t*& colours) const;
  // The frame as indices into the caller's rows, compared (when a record
  // is asked for) with the frame kept from before.
  flic_error giveIndices(std::uint8_t* pixels, std::size_t stride, const std::uint8_t* colours,
                         flic_frame* frame);
  // The frame in colours: its rows compared with (and kept in) the frame
  // kept from before, then converted into the caller's.
  flic_error giveColours(flic_format format, std::uint8_t* pixels, std::size_t stride,
                         const std::uint8_t* colours, flic_frame* frame);
  void record(const FrameChanges& changes, flic_frame* frame) const;
  void setStop(const PlaybackStatus& why) {
    halt = why;
    haltText = playbackText(why);
  }

  Source source;
  CountingAllocator allocator;
  std::uint64_t maxPixels;
  std::unique_ptr<Playback> session;  // released before the allocator
  flic_info about{};
  std::uint32_t held = 1;                  // the frame the reader holds
  bool given = false;                      // a frame was given since opening
  bool frame1Cut = false;                  // frame 1 stands as far as the file goes
  bool failed = false;                     // a read failed: nothing more until rewound
  flic_error opening = FLIC_ERR_INTERNAL;  // how the last open() ended
  PlaybackStatus halt;                     // none: not stopped
  std::string haltText;                    // its words
  FrameMemory memory;                      // the frame given last, for the records
};

// Bytes a pixel of format, 0 for a format this library does not know.
std::size_t bytesPerPixel(flic_format format);
