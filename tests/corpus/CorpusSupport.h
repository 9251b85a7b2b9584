// What the corpus tests need besides the module and the manifest
// (support/CorpusManifest.h): an independent walk over a file's frame records, temporary files
// and FFmpeg's decode of a file read through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decode/ChunkTypes.h"
#include "support/Bytes.h"
#include "support/CorpusManifest.h"

namespace corpus {

// A test name made of the file's path: letters and digits kept, the rest '_'.
inline std::string caseName(const std::string& file) {
  std::string name;
  for (const char c : file) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += keep ? c : '_';
  }
  return name;
}

inline bool readFile(const std::string& path, Bytes& out) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  out.clear();
  std::uint8_t block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) != 0;)
    out.insert(out.end(), block, block + got);
  const bool ok = std::ferror(in) == 0;
  std::fclose(in);
  return ok;
}

// A top-level record of the file: a frame, a prefix chunk, or whatever else
// stands where a frame could.
struct Record {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t type = 0;
};

// The file as a walk over its bytes sees it, without the module: header
// fields, the records in file order from byte 128, and the palette chunk
// types that the frames hold.
struct Layout {
  std::uint32_t magic = 0;
  std::uint32_t frameCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t flags = 0;
  std::uint64_t frame1Offset = 0;  // FLC: the header's field, or 128 when it points inside it
  std::vector<Record> records;
  bool color64 = false;
  bool color256 = false;
  std::uint64_t claimedEnd = 0;  // where the last record ends by its own size
  bool ringFrame = false;        // looped flags and a whole frame header behind frame N

  // Index of the record at offset, or records.size() when none starts there.
  std::size_t recordAt(std::uint64_t offset) const {
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].offset == offset) return i;
    return records.size();
  }
};

inline Layout describe(const Bytes& b) {
  Layout l;
  if (b.size() < 128) return l;
  l.magic = word(b, 4);
  l.frameCount = word(b, 6);
  l.width = word(b, 8);
  l.height = word(b, 10);
  l.flags = word(b, 14);
  l.frame1Offset = 128;
  if (l.magic == FLC_MAGIC && dword(b, 80) >= 128) l.frame1Offset = dword(b, 80);

  std::uint64_t p = 128;
  l.claimedEnd = p;
  while (p + 6 <= b.size() && l.records.size() < 100000) {
    Record r{p, dword(b, p), word(b, p + 4)};
    l.records.push_back(r);
    l.claimedEnd = p + r.size;
    if (r.type == FRAME_TYPE && p + 8 <= b.size()) {
      std::uint64_t c = p + 16;
      const std::uint64_t end = p + r.size;
      for (std::uint32_t i = 0, n = word(b, p + 6); i < n && c + 6 <= b.size() && c < end; ++i) {
        const std::uint32_t size = dword(b, c);
        const std::uint32_t type = word(b, c + 4);
        l.color64 = l.color64 || type == COLOR_64;
        l.color256 = l.color256 || type == COLOR_256;
        if (size < 6) break;
        c += size;
      }
    }
    if (r.size < 16) break;
    p += r.size;
  }

  // The module finds frame k + 1 behind frame k by the frame sizes.
  std::uint64_t at = l.frame1Offset;
  for (std::uint32_t k = 0; k < l.frameCount && at + 16 <= b.size(); ++k) at += dword(b, at);
  l.ringFrame = l.flags == 3 && l.frameCount != 0 && at + 16 <= b.size();
  return l;
}

// The file as FFmpeg wants its FLI_COPY chunks: a payload of height rows of
// the width rounded up to 4, where the module reads height rows of width
// bytes whatever the chunk's size. Each copy chunk is rewritten to hold the
// module's rows, each padded to the rounded width, and the frames around
// them are resized. Answers false, and leaves the bytes alone, when the file
// has no copy chunk to rewrite or a frame whose chunks do not add up, or
// when a copy chunk's rows run past the end of the file.
inline bool alignCopyChunks(Bytes& b) {
  const Layout l = describe(b);
  const std::size_t width = l.width;
  const std::size_t height = l.height;
  const std::size_t padded = (width + 3) / 4 * 4;
  Bytes out(b.begin(), b.begin() + 128);
  bool rewritten = false;
  std::uint64_t end = 128;
  for (const Record& r : l.records) {
    const std::uint64_t frameEnd = r.offset + r.size;
    if (r.type != FRAME_TYPE || frameEnd > b.size() || r.size < 16) {
      if (frameEnd > b.size()) return false;
      out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(r.offset),
                 b.begin() + static_cast<std::ptrdiff_t>(frameEnd));
      end = frameEnd;
      continue;
    }
    const std::size_t frameStart = out.size();
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(r.offset),
               b.begin() + static_cast<std::ptrdiff_t>(r.offset + 16));
    std::uint64_t c = r.offset + 16;
    for (std::uint32_t i = 0, n = word(b, r.offset + 6); i < n; ++i) {
      const std::uint32_t size = dword(b, c);
      if (size < 6 || c + size > frameEnd) return false;
      if (word(b, c + 4) == FLI_COPY && size != 6 + padded * height) {
        if (c + 6 + width * height > b.size()) return false;
        const std::size_t chunkStart = out.size();
        out.resize(chunkStart + 6 + padded * height, 0);
        putDword(out, chunkStart, static_cast<std::uint32_t>(6 + padded * height));
        out[chunkStart + 4] = static_cast<std::uint8_t>(FLI_COPY);
        for (std::size_t y = 0; y < height; ++y)
          std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(c + 6 + y * width), width,
                      out.begin() + static_cast<std::ptrdiff_t>(chunkStart + 6 + y * padded));
        rewritten = true;
      } else {
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(c),
                   b.begin() + static_cast<std::ptrdiff_t>(c + size));
      }
      c += size;
    }
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(c),
               b.begin() + static_cast<std::ptrdiff_t>(frameEnd));
    putDword(out, frameStart, static_cast<std::uint32_t>(out.size() - frameStart));
    end = frameEnd;
  }
  if (!rewritten) return false;
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
  b.swap(out);
  return true;
}

// One picture of the module's walk through a file, as the format's rules
// decide it from the file's bytes: open (step 0) and then advance(1) calls.
struct Step {
  std::int32_t answer = 0;   // what advance answers (0: the decode failed)
  bool applied = false;      // a frame was walked; otherwise the picture stays as it was
  std::uint32_t offset = 0;  // where that frame stands
  bool failed = false;       // the decode failed at offset
};

// The frames that open and the advances after it decode, and what each
// advance answers, derived from the file itself: frame k + 1 stands behind
// frame k by its size; after frame N comes the ring frame of a looped file,
// or frame 1 again; a file of one frame keeps frame 1; a frame header that
// is not 0xF1FA fails and stays failed. Where the data ends at the ring
// frame of a looped file, or behind the one frame of a still picture, the
// module plays on as if the file were not looped.
inline std::vector<Step> playOrder(const Bytes& b, std::uint32_t advances) {
  const Layout l = describe(b);
  const std::uint32_t n = l.frameCount;
  const auto frame1 = static_cast<std::uint32_t>(l.frame1Offset);
  std::uint32_t next = frame1;
  std::uint32_t nextNumber = 1;
  std::uint32_t frame2 = 0;
  bool looped = l.flags == 3;

  // One decode at position p: 1 walked, 2 accepted unapplied, 0 failed.
  auto decodeAt = [&](std::uint32_t p, bool& shortHeader) -> int {
    shortHeader = std::uint64_t{p} + 16 > b.size();
    if (shortHeader || word(b, std::uint64_t{p} + 4) != FRAME_TYPE) return 0;
    const std::uint32_t size = dword(b, p);
    if (++nextNumber > n) nextNumber = 1;
    if (frame2 == 0) {
      frame2 = frame1 + size;
      next = frame2;
    } else if (n == 1) {
      return 2;
    } else if (nextNumber == 2) {
      next = frame2;
    } else if (nextNumber == 1 && !looped) {
      next = frame1;
    } else {
      next = p + size;
    }
    return 1;
  };
  auto decode = [&](Step& step) {
    bool shortHeader = false;
    std::uint32_t p = next;
    int result = decodeAt(p, shortHeader);
    if (result == 0 && shortHeader && frame2 != 0) {
      if (n == 1) {
        result = 2;
      } else if (nextNumber == 1 && looped) {
        looped = false;
        p = next = frame1;
        result = decodeAt(p, shortHeader);
        if (result == 0) {
          looped = true;
          next = step.offset;
        }
      }
    }
    step.applied = result == 1;
    step.failed = result == 0;
    step.offset = result == 0 ? next : p;
  };

  std::vector<Step> steps(std::size_t{advances} + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Step& step = steps[i];
    step.offset = next;
    decode(step);
    step.answer = step.failed ? 0 : static_cast<std::int32_t>(nextNumber == 1 ? n : nextNumber - 1);
  }
  return steps;
}

// A file in the temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
      close(fd);
      path_ = name.data();
    }
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  bool write(const Bytes& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  std::string text() const {
    Bytes bytes;
    if (!readFile(path_, bytes)) return std::string();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_;
};

inline std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// True when an ffmpeg executable answers on the PATH.
inline bool ffmpegAvailable() {
  return std::system("ffmpeg -nostdin -hide_banner -version >/dev/null 2>&1") == 0;
}

// FFmpeg's decode of a file as rgb24 frames, read through a pipe as they come:
//   ffmpeg -v error [-f flic] -i FILE -f rawvideo -pix_fmt rgb24 -
class FfmpegDecode {
 public:
  FfmpegDecode(const std::string& input, bool forceFlic) : errors_("flic-corpus-ffmpeg") {
    const std::string command = std::string("ffmpeg -nostdin -v error ") +
                                (forceFlic ? "-f flic " : "") + "-i " + shellQuoted(input) +
                                " -f rawvideo -pix_fmt rgb24 - 2>" + shellQuoted(errors_.path());
    pipe_ = popen(command.c_str(), "r");
  }
  ~FfmpegDecode() { finish(); }
  FfmpegDecode(const FfmpegDecode&) = delete;
  FfmpegDecode& operator=(const FfmpegDecode&) = delete;

  bool started() const { return pipe_ != nullptr; }

  // Exactly n bytes of output, or false when the output ends first.
  bool read(std::uint8_t* out, std::size_t n) {
    if (pipe_ == nullptr) return false;
    const std::size_t got = std::fread(out, 1, n, pipe_);
    delivered_ += got;
    return got == n;
  }

  // Reads the output to its end; answers how many bytes that was.
  std::uint64_t drain() {
    std::uint64_t total = 0;
    std::vector<std::uint8_t> sink(1 << 16);
    while (pipe_ != nullptr) {
      const std::size_t got = std::fread(sink.data(), 1, sink.size(), pipe_);
      if (got == 0) break;
      total += got;
    }
    delivered_ += total;
    return total;
  }

  // Closes the pipe. Answers the exit status (0: success, -1: not started).
  int finish() {
    if (pipe_ == nullptr) return status_;
    const int raw = pclose(pipe_);
    pipe_ = nullptr;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    return status_;
  }

  std::uint64_t delivered() const { return delivered_; }
  // What FFmpeg wrote to its error output, as one line.
  std::string messages() const {
    std::string text = errors_.text();
    for (char& c : text)
      if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  TempFile errors_;
  std::FILE* pipe_ = nullptr;
  std::uint64_t delivered_ = 0;
  int status_ = -1;
};

}  // namespace corpus
