// Raw RGB24 frames back to back, top row first, three bytes per pixel and
// no padding: the layout of FFmpeg's rawvideo rgb24. "-" writes to stdout.
//
// Two RGB frames are kept and used in turn: while a writer thread sends one
// out (in one write), the next frame is converted into the other. Each
// remembers the indices and palette it was converted from, so while the
// palette stays only the rows whose indices changed are converted again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameWriter.h"
#include "OutputFile.h"
#include "hostlib/ColourTable.h"
#include "hostlib/Picture.h"

class RgbWriter final : public FrameWriter {
 public:
  explicit RgbWriter(const std::string& path);
  ~RgbWriter() override;
  RgbWriter(const RgbWriter&) = delete;
  RgbWriter& operator=(const RgbWriter&) = delete;

  void add(const Picture& picture) override;
  void finish() override;
  std::uint32_t imagesWritten() const override { return framesWritten; }

 private:
  struct Frame {
    Picture source;  // the indices and palette rgb was converted from
    ColourTable table;
    std::vector<std::uint8_t> rgb;
    bool writing = false;  // handed to the writer thread, not to be touched
  };

  static void update(Frame& frame, const Picture& picture);
  void writeFrames();
  // Throws the writer thread's error, if it had one (with the lock held).
  void checkWritten();

  OutputFile output;
  std::string name;
  std::FILE* file;
  Frame frames[2];
  std::size_t next = 0;  // the frame the next picture goes into

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::size_t> queue;  // frames to write, in order
  bool stopping = false;
  int writeErrno = 0;  // errno of a failed write
  std::thread writer;  // last: starts once the rest exists
  std::uint32_t framesWritten = 0;
};
