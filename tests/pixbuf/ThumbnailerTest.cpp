// gdk-pixbuf-thumbnailer, as a file manager runs it for video/x-flic files
// (the thumbnailer entry), writes frame 1 scaled to the size asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "PixbufSupport.h"
#include "e2e/E2eSupport.h"

namespace {

std::vector<std::string> thumbnailerEnvironment() {
  std::vector<std::string> environment = uninstrumentedEnvironment();
  environment.push_back(std::string("GDK_PIXBUF_MODULE_FILE=") + FLIC_LOADER_CACHE);
  environment.push_back(std::string("XDG_DATA_DIRS=") + std::getenv("XDG_DATA_DIRS"));
  return environment;
}

// The mean difference per colour byte of two pictures of one size.
double meanDifference(GdkPixbuf* a, GdkPixbuf* b) {
  const std::vector<std::uint8_t> left = packedRgb(a);
  const std::vector<std::uint8_t> right = packedRgb(b);
  if (left.size() != right.size() || left.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < left.size(); ++i) sum += std::abs(left[i] - right[i]);
  return sum / static_cast<double>(left.size());
}

TEST(Thumbnailer, WritesFrame1ScaledTo128) {
  if (!corpusPresent()) GTEST_SKIP() << "no corpus at " << FLIC_CORPUS_DIR;
  TempFolder out;
  for (const char* file : {"brickblaster-eos/TEST.FLC", "onyx_anim-ffmpeg-samples/x12b.fli"}) {
    SCOPED_TRACE(file);
    const std::string input = corpusPath(file);
    const std::string png = out / "thumbnail.png";
    const Command run =
        runWith(thumbnailerEnvironment(), {FLIC_PIXBUF_THUMBNAILER, "-s", "128", input, png});
    ASSERT_EQ(run.status, 0) << run.err;

    GError* error = nullptr;
    GRef<GdkPixbuf> thumbnail(gdk_pixbuf_new_from_file(png.c_str(), &error));
    ASSERT_TRUE(thumbnail) << error->message;
    GRef<GdkPixbuf> frame1(gdk_pixbuf_new_from_file(input.c_str(), &error));
    ASSERT_TRUE(frame1) << error->message;
    const int width = gdk_pixbuf_get_width(frame1.get());
    const int height = gdk_pixbuf_get_height(frame1.get());
    const int thumbWidth = gdk_pixbuf_get_width(thumbnail.get());
    const int thumbHeight = gdk_pixbuf_get_height(thumbnail.get());
    EXPECT_EQ(std::max(thumbWidth, thumbHeight), 128);
    EXPECT_NEAR(static_cast<double>(thumbWidth) / thumbHeight, static_cast<double>(width) / height,
                0.02);
    // Scaled by another filter, but the same picture.
    GRef<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(frame1.get(), thumbWidth, thumbHeight, GDK_INTERP_BILINEAR));
    EXPECT_LT(meanDifference(thumbnail.get(), scaled.get()), 6.0);
  }
}

TEST(Thumbnailer, AMissingModuleIsReportedNotACrash) {
  writeSamplesOnce();
  TempFolder out;
  std::vector<std::string> environment = thumbnailerEnvironment();
  environment.push_back("FLIC_PIXBUF_MODULE=/nonexistent/dovezuzada70.so");
  const LoadCase sample{"anim", "anim.flc", true};
  const Command run = runWith(
      environment, {FLIC_PIXBUF_THUMBNAILER, "-s", "128", sample.path(), out / "thumbnail.png"});
  EXPECT_NE(run.status, 0);
  EXPECT_LT(run.status, 128) << "killed by a signal: " << run.err;
  EXPECT_NE(run.err.find("cannot load the reader module"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(out / "thumbnail.png"));
}

}  // namespace
