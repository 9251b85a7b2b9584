/*
 * Feeds a FLIC file from memory through libavformat into a list of packets, then runs libavcodec
 * over that list as often as asked. PeerPackets owns the packets and stream parameters;
 * PeerDecoder only refers to them, so the packets must outlive it. The callbacks at the top stand
 * in for file access and are needed only while demux runs.
 */
#include "PeerDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

struct MemoryFile {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

int readMemory(void* opaque, std::uint8_t* buffer, int count) {
  auto* file = static_cast<MemoryFile*>(opaque);
  // A seek may leave position beyond the end, where the plain subtraction would wrap to a huge
  // count. With 1000 bytes and position 900, a request for 65536 copies 100; the next call reports
  // the end.
  const std::size_t left = file->position < file->size ? file->size - file->position : 0;
  const std::size_t n =
      left < static_cast<std::size_t>(count) ? left : static_cast<std::size_t>(count);
  // FFmpeg wants AVERROR_EOF at the end of the data, not a count of 0.
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, file->data + file->position, n);
  file->position += n;
  return static_cast<int>(n);
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(opaque);
  const auto size = static_cast<std::int64_t>(file->size);
  std::int64_t to = 0;
  // AVSEEK_FORCE is a flag that may be combined with whence, so it is masked off first.
  // AVSEEK_SIZE asks for the length and must not move the position.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      to = static_cast<std::int64_t>(file->position) + offset;
      break;
    case SEEK_END:
      to = size + offset;
      break;
    default:
      return -1;
  }
  if (to < 0) return -1;
  file->position = static_cast<std::size_t>(to);
  return to;
}

std::string describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

std::unique_ptr<PeerPackets> PeerPackets::demux(const std::uint8_t* data, std::size_t size,
                                                std::string& error) {
  // The I/O context keeps a pointer to this local, so every read has to be over before demux
  // returns.
  MemoryFile file{data, size, 0};
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  AVIOContext* io =
      avio_alloc_context(buffer, kBufferBytes, 0, &file, readMemory, nullptr, seekMemory);
  AVFormatContext* format = avformat_alloc_context();
  if (buffer == nullptr || io == nullptr || format == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  format->pb = io;
  // Tells libavformat that pb belongs to the caller, so closing the input leaves io to be freed
  // below.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::unique_ptr<PeerPackets> out(new PeerPackets);
  // On failure this call frees the format context and sets the pointer to null, which is why the
  // cleanup tests it.
  int status = avformat_open_input(&format, nullptr, av_find_input_format("flic"), nullptr);
  if (status < 0) {
    error = "demuxer: " + describe(status);
    out.reset();
  } else {
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        video = static_cast<int>(i);
    if (video < 0) {
      error = "no video stream";
      out.reset();
    } else {
      out->codecParameters = avcodec_parameters_alloc();
      avcodec_parameters_copy(out->codecParameters, format->streams[video]->codecpar);
      AVPacket* packet = av_packet_alloc();
      while ((status = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == video) {
          // The list takes over the packet, so a fresh one is allocated for the next read. The
          // last one, never filled, is freed after the loop.
          out->list.push_back(packet);
          packet = av_packet_alloc();
        } else {
          av_packet_unref(packet);
        }
      }
      av_packet_free(&packet);
      // Packets read before an error are still returned, so error can be set although the result
      // is not null.
      if (status != AVERROR_EOF) error = "demuxer stopped: " + describe(status);
    }
    avformat_close_input(&format);
  }
  if (format != nullptr) avformat_free_context(format);
  // The buffer is freed through io because libavformat may have replaced the one allocated above,
  // and avio_context_free does not free it.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return out;
}

PeerPackets::~PeerPackets() {
  for (AVPacket*& packet : list) av_packet_free(&packet);
  avcodec_parameters_free(&codecParameters);
}

PeerDecoder::PeerDecoder(const PeerPackets& packets) : source(packets) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
  if (codec == nullptr) {
    failure = "libavcodec has no FLIC decoder";
    return;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (c == nullptr || avcodec_parameters_to_context(c, packets.parameters()) < 0) {
    failure = "cannot set up the decoder";
    avcodec_free_context(&c);
    return;
  }
  c->thread_count = 1;  // the module decodes on one thread too
  const int status = avcodec_open2(c, codec, nullptr);
  if (status < 0) {
    failure = "avcodec_open2: " + describe(status);
    avcodec_free_context(&c);
    return;
  }
  // Set only after the codec has opened, so ok() is false on every earlier return. decode and
  // decodeAll need a context that is set.
  context = c;
  frame = av_frame_alloc();
}

PeerDecoder::~PeerDecoder() {
  av_frame_free(&frame);
  avcodec_free_context(&context);
}

// Indices past the last packet are ignored. Nothing is flushed between calls, so a range builds on
// the picture left by the packets decoded before it.
std::uint32_t PeerDecoder::decode(std::size_t begin, std::size_t end, std::uint32_t& errors) {
  std::uint32_t frames = 0;
  const auto& packets = source.packets();
  for (std::size_t i = begin; i < end && i < packets.size(); ++i) {
    if (avcodec_send_packet(context, packets[i]) < 0) ++errors;
    // Drains the decoder before the next send, since a decoder with output waiting may refuse new
    // input.
    while (avcodec_receive_frame(context, frame) == 0) {
      ++frames;
      av_frame_unref(frame);
    }
  }
  return frames;
}

std::uint32_t PeerDecoder::decodeAll(std::uint32_t& errors, const Visit& visit) {
  std::uint32_t frames = 0;
  for (AVPacket* packet : source.packets()) {
    if (avcodec_send_packet(context, packet) < 0) ++errors;
    while (avcodec_receive_frame(context, frame) == 0) {
      ++frames;
      // The pixel and palette pointers hold only during the call, because the frame is
      // unreferenced right after it; a visitor that needs them later must copy.
      visit(frame->data[0], frame->linesize[0],
            reinterpret_cast<const std::uint32_t*>(frame->data[1]));
      av_frame_unref(frame);
    }
  }
  return frames;
}

// The log level is global to the process, so this affects all other use of the library too.
void peerQuiet(bool quiet) { av_log_set_level(quiet ? AV_LOG_QUIET : AV_LOG_WARNING); }
