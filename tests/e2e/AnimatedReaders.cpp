/*
 * Turns animated files back into values a test can compare: pixels as byte vectors, timing, sizes
 * and aspect. APNG chunks are parsed from the file's bytes, ffmpeg and ffprobe are run as programs
 * whose standard output is parsed, and libwebp is called directly. ffmpegFrames sends an .apng
 * through readApngChunks before it decodes it. No state is kept between calls; a file that cannot
 * be decoded ends in a std::runtime_error, while a wrong chunk CRC is just recorded. psnr and
 * scaleNearest work on the resulting frames.
 */
#include "AnimatedReaders.h"

#include <webp/demux.h>

#include <zlib.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "E2eSupport.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

ApngChunks readApngChunks(const std::string& path) {
  const std::vector<std::uint8_t> file = readFile(path);
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0)
    throw std::runtime_error(path + " is not a PNG");
  ApngChunks out;
  std::size_t at = 8;
  // 12 bytes is the smallest chunk: length, type and CRC with no data. Fewer bytes than that at
  // the end stop the walk without an error.
  while (at + 12 <= file.size()) {
    const std::uint32_t size = be32(&file[at]);
    if (at + 12 + size > file.size())
      throw std::runtime_error(path + ": a chunk runs past the end");
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const std::uint8_t* data = &file[at + 8];
    // The CRC covers the type and the data but not the length, hence the start at offset 4 and the
    // 4 extra bytes.
    const uLong crc = crc32(0, &file[at + 4], size + 4);
    // A mismatch does not throw; the walk goes on and the caller has to look at crcsGood.
    if (crc != be32(data + size)) out.crcsGood = false;
    if (type == "IHDR") {
      out.width = be32(data);
      out.height = be32(data + 4);
      out.colourType = data[9];
    } else if (type == "acTL") {
      out.numFrames = be32(data);
      out.numPlays = be32(data + 4);
    }
    if (type == "fcTL" || type == "fdAT") {
      if (size < 4) throw std::runtime_error(path + ": " + type + " has no sequence number");
      const std::uint32_t number = be32(data);
      // The count of sequenced chunks so far is also the next number due: with fcTL 0 and fdAT 1
      // read, the count is 2 and the next one must carry 2.
      if (number != out.sequenceChunks)
        throw std::runtime_error(path + ": " + type + " has sequence number " +
                                 std::to_string(number) + " where " +
                                 std::to_string(out.sequenceChunks) + " is due");
      ++out.sequenceChunks;
    }
    if (type == "fcTL") {
      // The first 4 data bytes are the sequence number, so the fields start at offset 4. The order
      // here must stay that of Control's members, which are filled by position.
      out.frames.push_back({be32(data + 4), be32(data + 8), be32(data + 12), be32(data + 16),
                            be16(data + 20), be16(data + 22)});
    } else if (type == "pHYs") {
      out.hasPhys = true;
      out.physX = be32(data);
      out.physY = be32(data + 4);
    }
    at += 12 + size;
    if (type == "IEND") break;
  }
  return out;
}

std::vector<RgbFrame> ffmpegFrames(const std::string& path, std::size_t frameBytes,
                                   const std::string& pixelFormat) {
  // The result is dropped, since the call is made for its exceptions. The choice goes by file
  // name, so an APNG under another extension is not walked.
  if (path.ends_with(".apng")) readApngChunks(path);
  const RunResult r = run({FFMPEG_EXE, "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f",
                           "rawvideo", "-pix_fmt", pixelFormat, "-"});
  if (r.status != 0) throw std::runtime_error("ffmpeg cannot decode " + path + ": " + r.err);
  return splitFrames(r.out, frameBytes);
}

ProbedVideo probeVideo(const std::string& path) {
  const RunResult stream =
      run({FFPROBE_EXE, "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=codec_name,width,height,pix_fmt,sample_aspect_ratio,time_base", "-of",
           "default=noprint_wrappers=1", path});
  if (stream.status != 0)
    throw std::runtime_error("ffprobe cannot read " + path + ": " + stream.err);
  ProbedVideo video;
  // Each line is key=value. The keys are matched by name, so the order in which ffprobe prints
  // them does not matter.
  for (const std::string& line : splitLines(stream.out)) {
    const std::size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "codec_name") video.codec = value;
    if (key == "width") video.width = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "height") video.height = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "pix_fmt") video.pixelFormat = value;
    if (key == "sample_aspect_ratio") video.sampleAspect = value;
    // A fraction such as 1/15360, split at the slash into 1 and 15360.
    if (key == "time_base") {
      const std::size_t slash = value.find('/');
      video.timeBaseNum = std::stoll(value.substr(0, slash));
      video.timeBaseDen = std::stoll(value.substr(slash + 1));
    }
  }
  // A second run, for the frames: p=0 leaves out the section name, so each line starts with the
  // timestamp itself. std::stoll throws on a line that does not start with a number.
  const RunResult frames =
      run({FFPROBE_EXE, "-v", "error", "-select_streams", "v:0", "-show_entries",
           "frame=best_effort_timestamp", "-of", "csv=p=0", path});
  if (frames.status != 0)
    throw std::runtime_error("ffprobe cannot read " + path + ": " + frames.err);
  for (const std::string& line : splitLines(frames.out)) video.pts.push_back(std::stoll(line));
  return video;
}

WebpAnimation readWebp(const std::string& path) {
  const std::vector<std::uint8_t> file = readFile(path);
  // WebPData points into file without copying, so file has to outlive the decoder.
  WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw std::runtime_error("libwebp version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) throw std::runtime_error("libwebp cannot decode " + path);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  WebpAnimation out;
  out.width = info.canvas_width;
  out.height = info.canvas_height;
  out.loopCount = info.loop_count;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    // The decoder hands out the whole composed canvas in a buffer it owns and reuses, so the
    // pixels are copied out before the next call. Timestamps add up: two frames of 100 ms give 100
    // and 200.
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
      // The decoder is a raw pointer, so it is freed by hand before the throw as well as at the
      // end.
      WebPAnimDecoderDelete(decoder);
      throw std::runtime_error("libwebp stopped inside " + path);
    }
    RgbFrame rgb(std::size_t{out.width} * out.height * 3);
    std::vector<std::uint8_t> alpha(std::size_t{out.width} * out.height);
    for (std::size_t i = 0; i < std::size_t{out.width} * out.height; ++i) {
      std::memcpy(&rgb[3 * i], rgba + 4 * i, 3);
      alpha[i] = rgba[4 * i + 3];
    }
    out.frames.push_back(std::move(rgb));
    out.alpha.push_back(std::move(alpha));
    out.endMs.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return out;
}

double psnr(const RgbFrame& a, const RgbFrame& b) {
  // Frames of different sizes score 0 dB, which fails any positive minimum a caller sets.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  // Equal frames would otherwise divide by zero below.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  // If every byte is off by 1, the mean square is 1 and the result is 10 * log10(65025), about
  // 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

// Each output pixel takes the source pixel at its coordinates divided by factor. With width 3,
// factor 2 and paddedWidth 8, columns 4 and 5 copy source column 2, and columns 6 and 7 stay
// black. The padded size must be at least the scaled size in both directions, as nothing is
// clipped.
RgbFrame scaleNearest(const RgbFrame& rgb, std::uint32_t width, std::uint32_t height,
                      std::uint32_t factor, std::uint32_t paddedWidth, std::uint32_t paddedHeight) {
  RgbFrame out(std::size_t{paddedWidth} * paddedHeight * 3, 0);
  for (std::uint32_t y = 0; y < height * factor; ++y)
    for (std::uint32_t x = 0; x < width * factor; ++x)
      std::memcpy(&out[(std::size_t{y} * paddedWidth + x) * 3],
                  &rgb[(std::size_t{y / factor} * width + x / factor) * 3], 3);
  return out;
}
