#include "RgbWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "WriteError.h"

RgbWriter::RgbWriter(const std::string& path)
    : output(path), name(output.path()), file(output.stream()) {
  // Each frame is written whole in one call; stdio's buffer would only
  // copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  // A pipe holds 64 KiB unless asked: a frame would pass in many pieces,
  // each a switch to the reader and back. 1 MiB is what an unprivileged
  // process may ask for; a refusal only leaves the pipe as it is.
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISFIFO(status.st_mode))
    fcntl(fileno(file), F_SETPIPE_SZ, 1 << 20);
  writer = std::thread([this] { writeFrames(); });
}

RgbWriter::~RgbWriter() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  writer.join();
}

void RgbWriter::update(Frame& frame, const Picture& picture) {
  Picture& held = frame.source;
  if (picture.width != held.width || picture.height != held.height ||
      picture.palette != held.palette) {
    held = picture;
    frame.table.load(picture.palette);
    frame.rgb.resize(picture.rgbBytes());
    frame.table.convert(picture.indices.data(), frame.rgb.size() / 3, frame.rgb.data());
    return;
  }
  const std::size_t width = picture.width;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* now = picture.row(y);
    std::uint8_t* before = held.indices.data() + y * width;
    if (std::memcmp(now, before, width) == 0) continue;
    std::memcpy(before, now, width);
    frame.table.convert(now, width, frame.rgb.data() + y * width * 3);
  }
}

void RgbWriter::checkWritten() {
  if (writeErrno != 0) throw writeError(name, std::strerror(writeErrno));
}

void RgbWriter::add(const Picture& picture) {
  Frame& frame = frames[next];
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&frame] { return !frame.writing; });
    checkWritten();
  }
  update(frame, picture);
  {
    std::lock_guard lock(mutex);
    frame.writing = true;
    queue.push_back(next);
  }
  changed.notify_all();
  next ^= 1;
  ++framesWritten;
}

void RgbWriter::writeFrames() {
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return stopping || !queue.empty(); });
    if (queue.empty()) return;  // stopping, and everything handed over is out
    Frame& frame = frames[queue.front()];
    lock.unlock();
    const bool ok = writeErrno == 0 &&
                    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), file) == frame.rgb.size();
    const int reason = errno;
    lock.lock();
    if (!ok && writeErrno == 0) writeErrno = reason != 0 ? reason : EIO;
    frame.writing = false;
    queue.pop_front();
    changed.notify_all();
  }
}

void RgbWriter::finish() {
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return queue.empty(); });
    checkWritten();
  }
  output.commit();
}
