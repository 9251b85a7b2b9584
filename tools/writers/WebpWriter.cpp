/*
 * Gathers frames in libwebp's animation encoder and writes the file in one piece at the end. add()
 * hands over each picture at the running time timestampMs, then moves that on by frameMs();
 * finish() needs at least one frame, closes the last at the same clock, assembles the animation
 * and commits the output.
 */
#include "WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "WriteError.h"
#include "hostlib/Picture.h"

namespace {

// libwebp takes timestamps as int milliseconds.
constexpr auto kLastTimestamp = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

}  // namespace

std::uint64_t WebpWriter::frameMs(const FrameDuration& duration, std::uint64_t k) {
  // The difference of two running totals, so rounding does not build up: at 1/30 s a frame, three
  // frames add up to 100 ms, not 99.
  const std::uint64_t exact = clockTicks(k + 1, duration, 1000) - clockTicks(k, duration, 1000);
  return std::min(exact, kLongestFrameMs);
}

WebpWriter::WebpWriter(const std::string& path, const OutputSettings& outputSettings)
    : output(path), settings(outputSettings) {
  if (settings.width == 0 || settings.height == 0 || settings.width > WEBP_MAX_DIMENSION ||
      settings.height > WEBP_MAX_DIMENSION)
    throw writeError(path, "a WebP cannot hold " + std::to_string(settings.width) + " x " +
                               std::to_string(settings.height));
  config = std::make_unique<WebPConfig>();
  if (!WebPConfigInit(config.get())) fail("libwebp version mismatch");
  config->thread_level = 1;  // libwebp's own second thread: the same bytes
  if (settings.quality) {
    config->lossless = 0;
    config->quality = static_cast<float>(*settings.quality);
  } else {
    config->lossless = 1;
  }
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) fail("libwebp version mismatch");
  options.anim_params.loop_count = static_cast<int>(settings.plays);  // 0: for ever
  // Made last, because the destructor does not run for a constructor that throws.
  encoder = WebPAnimEncoderNew(static_cast<int>(settings.width), static_cast<int>(settings.height),
                               &options);
  if (encoder == nullptr) fail("out of memory");
}

WebpWriter::~WebpWriter() {
  if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
}

void WebpWriter::fail(const std::string& what) { throw writeError(output.path(), what); }

void WebpWriter::add(const Picture& picture) {
  WebPPicture frame;
  if (!WebPPictureInit(&frame)) fail("libwebp version mismatch");
  // Without this the import would convert to subsampled YUV, and even lossless output would lose
  // colour.
  frame.use_argb = 1;
  frame.width = static_cast<int>(picture.width);
  frame.height = static_cast<int>(picture.height);
  bool imported = false;
  if (settings.transparent) {
    rgb.resize(picture.indices.size() * 4);
    std::uint8_t* out = rgb.data();
    for (const std::uint8_t index : picture.indices) {
      const std::uint8_t* colour = picture.palette.data() + 3 * index;
      out = std::copy(colour, colour + 3, out);
      *out++ = index == *settings.transparent ? 0 : 255;
    }
    imported = WebPPictureImportRGBA(&frame, rgb.data(), static_cast<int>(picture.width * 4)) != 0;
  } else {
    picture.toRgb(rgb);
    imported = WebPPictureImportRGB(&frame, rgb.data(), static_cast<int>(picture.width * 3)) != 0;
  }
  // The timestamp is where this frame starts; how long it shows follows from the timestamp of the
  // next call.
  const bool added = imported && WebPAnimEncoderAdd(encoder, &frame, static_cast<int>(timestampMs),
                                                    config.get()) != 0;
  // Freed before fail() can throw.
  WebPPictureFree(&frame);
  if (!added) fail(imported ? WebPAnimEncoderGetError(encoder) : "out of memory");
  timestampMs += frameMs(settings.frame, frames);
  ++frames;
  // Checked after the step, so the cast to int in the next add() or in finish() cannot overflow.
  if (timestampMs > kLastTimestamp)
    fail("the animation lasts longer than a WebP can time (2^31 - 1 ms, 24.8 days)");
}

void WebpWriter::finish() {
  if (frames == 0) fail("no frame");
  // A null frame ends the animation; its timestamp gives the last picture its duration.
  if (!WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(timestampMs), nullptr))
    fail(WebPAnimEncoderGetError(encoder));
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder, &data)) fail(WebPAnimEncoderGetError(encoder));
  const bool written = std::fwrite(data.bytes, 1, data.size, output.stream()) == data.size;
  // Kept because WebPDataClear() may change errno before the failure is reported.
  const int reason = errno;
  WebPDataClear(&data);
  errno = reason;
  if (!written) output.writeFailed();
  output.commit();
}
