#include "VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "WriteError.h"
#include "hostlib/ColourTable.h"
#include "hostlib/Picture.h"

namespace {

constexpr std::size_t kIoBufferBytes = 1 << 16;

int writeToFile(void* opaque, std::uint8_t* bytes, int count) {  // FFmpeg 5 API: not const
  auto* file = static_cast<std::FILE*>(opaque);
  const std::size_t size = static_cast<std::size_t>(count);
  if (std::fwrite(bytes, 1, size, file) == size) return count;
  return AVERROR(errno != 0 ? errno : EIO);  // the reason goes into the message
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<std::FILE*>(opaque);
  if (whence == AVSEEK_SIZE) return -1;
  if (fseeko(file, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(EIO);
  return ftello(file);
}

// The frame time as the stream's time base: exact while both terms fit an
// int, else the nearest fraction that does (an FLC delay of over 2^31 ms
// is then off by less than a millionth).
AVRational timeBaseOf(const FrameDuration& frame) {
  constexpr std::uint64_t kMost = 0x7FFFFFFF;
  if (frame.num <= kMost && frame.den <= kMost)
    return AVRational{static_cast<int>(frame.num), static_cast<int>(frame.den)};
  constexpr std::uint64_t kWidest = 0x7FFFFFFFFFFFFFFF;
  AVRational base{1, 1};
  av_reduce(&base.num, &base.den, static_cast<std::int64_t>(std::min(frame.num, kWidest)),
            static_cast<std::int64_t>(std::min(frame.den, kWidest)),
            static_cast<std::int64_t>(kMost));
  return base;
}

// MP4 keeps a frame's duration in an int of its track's timescale, which
// FFmpeg raises to at least 10,000 ticks a second: past about 29 h a frame
// would not fit. Such frames are timed in the time base's own ticks, and
// without B-frames, whose reordering offsets (frames long) would not fit
// either.
constexpr double kLongestFrameAtDefaultTimescale = 100000.0;  // seconds

std::string errorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

std::uint32_t VideoWriter::defaultScale(std::uint32_t width, std::uint32_t height) {
  if (height >= 480) return 1;
  std::uint32_t factor = (480 + height - 1) / height;
  factor += factor & 1;
  while (factor > 2 && std::uint64_t{width} * factor > 4096) factor -= 2;
  return factor;
}

VideoWriter::VideoWriter(const std::string& path, const OutputSettings& outputSettings,
                         VideoContainer container)
    : output(path), settings(outputSettings) {
  // First the checks that allocate nothing.
  factor = settings.scale.value_or(defaultScale(settings.width, settings.height));
  // In 64 bits: a product that wrapped would pass the check and size the
  // frame buffer smaller than the rows add() writes. 16384 is even, so
  // the padded size passes it exactly when the scaled size does.
  const std::uint64_t wideWidth = std::uint64_t{settings.width} * factor;
  const std::uint64_t wideHeight = std::uint64_t{settings.height} * factor;
  if (wideWidth > 16384 || wideHeight > 16384)
    throw writeError(path, std::to_string(wideWidth) + " x " + std::to_string(wideHeight) +
                               " is too large for a video; use a smaller --scale");
  scaledWidth = static_cast<std::uint32_t>(wideWidth);
  scaledHeight = static_cast<std::uint32_t>(wideHeight);
  paddedWidth = scaledWidth + (scaledWidth & 1);
  paddedHeight = scaledHeight + (scaledHeight & 1);
  av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter is not flic's summary
  const bool mp4 = container == VideoContainer::mp4;
  const char* encoderName = mp4 ? "libx264" : "libvpx-vp9";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (encoder == nullptr) fail(std::string("FFmpeg's libraries have no ") + encoderName, 0);

  // The destructor does not run for a constructor that throws.
  try {
    open(encoder, mp4);
  } catch (...) {
    release();
    throw;
  }
}

void VideoWriter::open(const AVCodec* encoder, bool mp4) {
  check(avformat_alloc_output_context2(&format, nullptr, mp4 ? "mp4" : "webm", nullptr), "muxer");
  const AVRational timeBase = timeBaseOf(settings.frame);
  if (mp4 && settings.frame.seconds() > kLongestFrameAtDefaultTimescale)
    av_opt_set_int(format->priv_data, "video_track_timescale", timeBase.den, 0);

  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) fail("out of memory", 0);
  // A pipe cannot seek: WebM is then written as a stream (no index at the
  // end); MP4 is refused before this, it needs to go back.
  const bool seekable = std::ftell(output.stream()) >= 0;
  io = avio_alloc_context(buffer, kIoBufferBytes, 1, output.stream(), nullptr, writeToFile,
                          seekable ? seekInFile : nullptr);
  if (io == nullptr) {
    av_free(buffer);
    fail("out of memory", 0);
  }
  if (!seekable) io->seekable = 0;
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;

  codec = avcodec_alloc_context3(encoder);
  if (codec == nullptr) fail("out of memory", 0);
  codec->width = static_cast<int>(paddedWidth);
  codec->height = static_cast<int>(paddedHeight);
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = timeBase;
  codec->framerate = AVRational{codec->time_base.den, codec->time_base.num};
  if (settings.aspect)
    codec->sample_aspect_ratio =
        AVRational{static_cast<int>(settings.aspect->x), static_cast<int>(settings.aspect->y)};
  // swscale's RGB to YUV uses BT.601 at limited range: say so.
  codec->colorspace = AVCOL_SPC_SMPTE170M;
  codec->color_primaries = AVCOL_PRI_SMPTE170M;
  codec->color_trc = AVCOL_TRC_SMPTE170M;
  codec->color_range = AVCOL_RANGE_MPEG;
  codec->thread_count = 0;  // as many as the encoder finds useful
  if (mp4) {
    av_opt_set_int(codec->priv_data, "crf", settings.crf.value_or(18), 0);
    if (settings.frame.seconds() > kLongestFrameAtDefaultTimescale) codec->max_b_frames = 0;
  } else {
    codec->bit_rate = 0;  // constant quality
    av_opt_set_int(codec->priv_data, "crf", settings.crf.value_or(31), 0);
    av_opt_set_int(codec->priv_data, "row-mt", 1, 0);
    // libvpx's default effort takes about ten times as long for a few
    // per cent in size on this kind of picture.
    av_opt_set_int(codec->priv_data, "cpu-used", 4, 0);
  }
  if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(codec, encoder, nullptr), "encoder");

  stream = avformat_new_stream(format, nullptr);
  if (stream == nullptr) fail("out of memory", 0);
  stream->time_base = codec->time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  check(avcodec_parameters_from_context(stream->codecpar, codec), "stream");

  frame = av_frame_alloc();
  packet = av_packet_alloc();
  if (frame == nullptr || packet == nullptr) fail("out of memory", 0);
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = codec->width;
  frame->height = codec->height;
  check(av_frame_get_buffer(frame, 0), "frame");
  converter =
      sws_getContext(codec->width, codec->height, AV_PIX_FMT_RGB24, codec->width, codec->height,
                     AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                     nullptr, nullptr);
  if (converter == nullptr) fail("no colour conversion to yuv420p", 0);
  rgb.assign(std::size_t{paddedWidth} * paddedHeight * 3, 0);  // the padding stays black

  check(avformat_write_header(format, nullptr), "header");
}

VideoWriter::~VideoWriter() { release(); }

void VideoWriter::release() {
  sws_freeContext(converter);
  converter = nullptr;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  if (format != nullptr) avformat_free_context(format);
  format = nullptr;
  stream = nullptr;  // the format's
  if (io != nullptr) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
}

void VideoWriter::fail(const std::string& what, int error) {
  throw writeError(output.path(), what + (error < 0 ? ": " + errorText(error) : ""));
}

void VideoWriter::check(int result, const char* what) {
  if (result < 0) fail(what, result);
}

void VideoWriter::add(const Picture& picture) {
  checkFrameSize(output.path(), picture, settings.width, settings.height);
  // Nearest neighbour by a whole factor: each pixel becomes a factor x
  // factor block, each row is written once and copied factor - 1 times.
  const std::size_t stride = std::size_t{paddedWidth} * 3;
  ColourTable table;
  table.load(picture.palette);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint8_t* out = rgb.data() + std::size_t{y} * factor * stride;
    table.convertScaled(picture.row(y), picture.width, factor, out);
    for (std::uint32_t k = 1; k < factor; ++k)
      std::memcpy(out + k * stride, out, std::size_t{scaledWidth} * 3);
  }
  check(av_frame_make_writable(frame), "frame");
  const std::uint8_t* source[1] = {rgb.data()};
  const int sourceStride[1] = {static_cast<int>(stride)};
  sws_scale(converter, source, sourceStride, 0, static_cast<int>(paddedHeight), frame->data,
            frame->linesize);
  frame->pts = nextPts++;
  check(avcodec_send_frame(codec, frame), "encoding");
  drain();
}

void VideoWriter::drain() {
  for (;;) {
    const int result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    check(result, "encoding");
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    check(av_interleaved_write_frame(format, packet), "writing");
  }
}

void VideoWriter::finish() {
  if (nextPts == 0) fail("no frame", 0);
  check(avcodec_send_frame(codec, nullptr), "encoding");
  drain();
  check(av_write_trailer(format), "trailer");
  avio_flush(io);
  output.commit();
}
