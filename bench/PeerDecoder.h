// FFmpeg's FLIC decoder (libavcodec) as the peer the module is measured
// against. The file is demuxed once, through a custom I/O context over the
// bytes in memory, into packets that stay in memory; decoding then costs
// only avcodec_send_packet and avcodec_receive_frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

class PeerPackets {
 public:
  // Null with `error` set when the demuxer refuses the file.
  static std::unique_ptr<PeerPackets> demux(const std::uint8_t* data, std::size_t size,
                                            std::string& error);
  ~PeerPackets();
  PeerPackets(const PeerPackets&) = delete;
  PeerPackets& operator=(const PeerPackets&) = delete;

  const std::vector<AVPacket*>& packets() const { return list; }
  const AVCodecParameters* parameters() const { return codecParameters; }

 private:
  PeerPackets() = default;
  std::vector<AVPacket*> list;
  AVCodecParameters* codecParameters = nullptr;
};

class PeerDecoder {
 public:
  // A frame as the peer gives it: palette indices in rows `linesize` bytes
  // apart, and 256 colours as 0xAARRGGBB words.
  using Visit =
      std::function<void(const std::uint8_t* pixels, int linesize, const std::uint32_t* palette)>;

  explicit PeerDecoder(const PeerPackets& packets);
  ~PeerDecoder();
  PeerDecoder(const PeerDecoder&) = delete;
  PeerDecoder& operator=(const PeerDecoder&) = delete;

  bool ok() const { return context != nullptr; }
  const std::string& error() const { return failure; }

  // Sends every packet once, in order, and takes every frame out, handing
  // it to `visit`; answers the frames received and adds the packets refused
  // to `errors`. The decoder keeps its picture, so the next call plays the
  // file again.
  std::uint32_t decodeAll(std::uint32_t& errors, const Visit& visit);
  // The same for packets [begin, end) only.
  std::uint32_t decode(std::size_t begin, std::size_t end, std::uint32_t& errors);

 private:
  const PeerPackets& source;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  std::string failure;
};

// Silences the library's log (on) or lets warnings and errors through (off).
void peerQuiet(bool quiet);
