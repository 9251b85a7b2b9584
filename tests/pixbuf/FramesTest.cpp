// Every corpus file and generated sample through gdk-pixbuf's own API,
// compared byte for byte with what flic decodes: the still (frame 1), the
// animation over 2N+1 frames at the header's frame duration (a damaged
// file's good frames round again), loading from pieces, and the file's
// format and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "PixbufSupport.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// How long one frame shows, in seconds num / den, from the header alone.
struct Duration {
  std::uint64_t num;
  std::uint64_t den;
};
Duration durationOf(const HeaderInfo& header) {
  // "As fast as possible" shows a frame for 1/50 s, in every host.
  if (header.speed == 0) return {1, 50};
  // FLI: ticks of 1/70 s. The module answers the delay in whole ms and
  // saturates at 2^32 - 1 ms, which is 300647711 ticks.
  if (header.fli) return {std::min<std::uint64_t>(header.speed, 300647711), 70};
  return {header.speed, 1000};
}

// When frame index k (from 0) starts, in microseconds, rounded up.
std::int64_t frameStart(std::uint64_t k, Duration d) {
  const Wide scaled = Wide{k} * d.num * 1000000;
  return static_cast<std::int64_t>((scaled + d.den - 1) / d.den);
}

constexpr std::int64_t kStartSeconds = 1000000;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal at(std::int64_t microseconds) {
  GTimeVal time;
  time.tv_sec = static_cast<glong>(kStartSeconds + microseconds / 1000000);
  time.tv_usec = static_cast<glong>(microseconds % 1000000);
  return time;
}
G_GNUC_END_IGNORE_DEPRECATIONS

void expectFrame(GdkPixbuf* pixbuf, const HeaderInfo& header,
                 const std::vector<std::uint8_t>& expected, const std::string& what) {
  ASSERT_NE(pixbuf, nullptr) << what;
  EXPECT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB);
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf)) << what;
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(header.width)) << what;
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(header.height)) << what;
  ASSERT_TRUE(packedRgb(pixbuf) == expected) << what << " differs from flic's";
}

void expectRefused(const GError* error, const std::string& what) {
  ASSERT_NE(error, nullptr) << what << ": no error";
  EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << what;
  EXPECT_NE(std::string(error->message), "") << what;
}

std::size_t frameBytes(const HeaderInfo& header) {
  return std::size_t{header.width} * header.height * 3;
}

struct SizeSeen {
  const gsize* sent;
  gsize* knownAt;
};
void noteSize(GdkPixbufLoader*, int, int, gpointer data) {
  const auto* seen = static_cast<SizeSeen*>(data);
  if (*seen->knownAt == G_MAXSIZE) *seen->knownAt = *seen->sent;
}

class LoaderFrames : public testing::TestWithParam<LoadCase> {};

TEST_P(LoaderFrames, StillAndAnimationEqualFlicOver2NPlus1Frames) {
  const std::string path = GetParam().path();
  const HeaderInfo header = readHeader(path);
  const std::uint32_t frames = std::max(header.frames, 1u);
  const std::uint32_t shown = 2 * frames + 1;
  const Reference reference = flicFrames(path, shown, frameBytes(header));

  GError* stillError = nullptr;
  GRef<GdkPixbuf> still(gdk_pixbuf_new_from_file(path.c_str(), &stillError));
  GErrorPtr stillFailure(stillError);
  GError* animationError = nullptr;
  GRef<GdkPixbufAnimation> animation(
      gdk_pixbuf_animation_new_from_file(path.c_str(), &animationError));
  GErrorPtr animationFailure(animationError);
  if (reference.frames.empty()) {
    // flic shows no frame: the loader refuses the file, with a message.
    EXPECT_EQ(still, nullptr);
    expectRefused(stillError, "gdk_pixbuf_new_from_file");
    EXPECT_EQ(animation, nullptr);
    expectRefused(animationError, "gdk_pixbuf_animation_new_from_file");
    return;
  }
  ASSERT_TRUE(still) << stillError->message;
  expectFrame(still.get(), header, reference.frames[0], "the still");
  ASSERT_TRUE(animation) << animationError->message;
  EXPECT_EQ(gdk_pixbuf_animation_get_width(animation.get()), static_cast<int>(header.width));
  EXPECT_EQ(gdk_pixbuf_animation_get_height(animation.get()), static_cast<int>(header.height));
  EXPECT_EQ(gdk_pixbuf_animation_is_static_image(animation.get()), header.frames <= 1);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal start = at(0);
  GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation.get(), &start));
  if (header.frames <= 1) {
    expectFrame(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), header, reference.frames[0],
                "the one frame");
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), -1);
    GTimeVal later = at(3600000000);
    EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &later));
    return;
  }
  // Each frame from its exact start time to the next. flic stops at a
  // damaged or cut frame (status 3); the loader plays the frames before it
  // round again from frame 1, at the times of the frames that follow. One
  // good frame is a still.
  const Duration duration = durationOf(header);
  const std::size_t good = reference.frames.size();
  EXPECT_EQ(reference.status, good < shown ? 3 : 0) << "flic wrote " << good << " frames";
  for (std::uint32_t k = 0; k < shown; ++k) {
    const std::string what = "frame index " + std::to_string(k);
    expectFrame(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), header,
                reference.frames[k % good], what);
    if (good == 1 && k == 1) {
      EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), -1) << what;
      GTimeVal later = at(3600000000);
      EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &later)) << what;
      expectFrame(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), header, reference.frames[0],
                  "the still, an hour on");
      break;
    }
    if (k + 1 == shown) break;
    const std::int64_t now = frameStart(k, duration);
    const std::int64_t next = frameStart(k + 1, duration);
    const std::int64_t waitMs = std::clamp<std::int64_t>((next - now + 999) / 1000, 1, INT_MAX);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), waitMs) << what;
    if (next - 1 > now) {
      GTimeVal before = at(next - 1);
      EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &before)) << what;
    }
    GTimeVal due = at(next);
    EXPECT_EQ(gdk_pixbuf_animation_iter_advance(iter.get(), &due) != FALSE, good > 1) << what;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Data in pieces, as GdkPixbufLoader receives it from a viewer.
TEST_P(LoaderFrames, PiecesOf1And7And4096BytesGiveTheSamePictures) {
  const std::string path = GetParam().path();
  const HeaderInfo header = readHeader(path);
  const Reference reference = flicFrames(path, 2, frameBytes(header));
  gchar* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &contents, &length, nullptr));
  std::unique_ptr<gchar, decltype(&g_free)> owned(contents, g_free);
  const auto* bytes = reinterpret_cast<const guchar*>(contents);

  for (const gsize piece : {gsize{1}, gsize{7}, gsize{4096}}) {
    const std::string what = "pieces of " + std::to_string(piece);
    GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // How many bytes had been written when the size was told.
    gsize sent = 0;
    gsize sizeKnownAt = G_MAXSIZE;
    SizeSeen seen{&sent, &sizeKnownAt};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(noteSize), &seen);
    GError* raw = nullptr;
    bool written = true;
    for (gsize at = 0; at < length && written; at += piece) {
      sent = std::min(length, at + piece);
      written = gdk_pixbuf_loader_write(loader.get(), bytes + at, std::min(piece, length - at),
                                        &raw) != FALSE;
    }
    sent = G_MAXSIZE - 1;  // the close
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr) != FALSE;
    GErrorPtr error(raw);
    if (reference.frames.empty()) {
      EXPECT_FALSE(written && closed) << what;
      expectRefused(raw, what);
      continue;
    }
    ASSERT_TRUE(written && closed) << what << ": " << (raw != nullptr ? raw->message : "");
    // The size is told as soon as the loader has the header, not at the
    // close: gdk-pixbuf holds the first 4096 bytes back to find the format.
    if (length > 4096 + piece) {
      EXPECT_LE(sizeKnownAt, 4096 + piece) << what;
    }
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(formatName(format), "flic") << what;
    expectFrame(gdk_pixbuf_loader_get_pixbuf(loader.get()), header, reference.frames[0], what);
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(gdk_pixbuf_animation_is_static_image(animation), header.frames <= 1) << what;
    if (header.frames <= 1 || reference.frames.size() < 2) continue;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start = at(0);
    GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &start));
    GTimeVal second = at(frameStart(1, durationOf(header)));
    EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &second)) << what;
    G_GNUC_END_IGNORE_DEPRECATIONS
    expectFrame(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), header, reference.frames[1],
                what + ", frame 2");
  }
}

TEST_P(LoaderFrames, FileInfoNamesTheFormatAndSize) {
  const std::string path = GetParam().path();
  const HeaderInfo header = readHeader(path);
  if (flicFrames(path, 1, frameBytes(header)).frames.empty())
    GTEST_SKIP() << "flic shows no frame of this file";
  int width = 0;
  int height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(formatName(format), "flic");
  EXPECT_EQ(width, static_cast<int>(header.width));
  EXPECT_EQ(height, static_cast<int>(header.height));
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderFrames, testing::ValuesIn(loadCases()),
                         [](const testing::TestParamInfo<LoadCase>& param) {
                           return param.param.name;
                         });

}  // namespace
