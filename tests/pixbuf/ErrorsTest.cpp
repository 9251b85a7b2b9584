// Files the loader must refuse, each with the error a viewer shows: through
// the still, the animation and the incremental loader alike.
#include <gtest/gtest.h>

#include <string>

#include "PixbufSupport.h"
#include "e2e/E2eSupport.h"
#include "e2e/SampleFiles.h"
#include "support/FlicBuilder.h"

namespace {

struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  GdkPixbufError code;
  const char* message;  // a part of the error's text
};

std::vector<std::uint8_t> headerOnly(std::uint16_t width, std::uint16_t height) {
  return flicFile({.frames = 2, .width = width, .height = height}, {});
}

std::vector<BadFile> badFiles() {
  return {
      // The largest header sizes: gigabytes of RGB, refused from the header.
      {"huge.flc", headerOnly(65535, 65535), GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "too large"},
      {"tall.flc", headerOnly(65535, 10923), GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "too large"},
      {"cut-header.flc", sampleNamed("cut-header.flc").bytes, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
       "ends inside its header"},
      {"damaged-first.flc", sampleNamed("damaged-first.flc").bytes, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
       "frame 1"},
      {"empty-image.flc", sampleNamed("empty-image.flc").bytes, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
       "no picture"},
      // Named like a FLIC file, so gdk-pixbuf hands it to this loader.
      {"not-flic.flc", sampleNamed("not-flic.txt").bytes, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
       "not a FLIC file"},
  };
}

void expectError(GError* error, const BadFile& file, const std::string& how) {
  ASSERT_NE(error, nullptr) << how;
  EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << how;
  EXPECT_EQ(error->code, file.code) << how << ": " << error->message;
  EXPECT_NE(std::string(error->message).find(file.message), std::string::npos)
      << how << ": " << error->message;
}

TEST(LoaderErrors, BadFilesGiveAClearErrorEveryWay) {
  TempFolder folder;
  for (const BadFile& file : badFiles()) {
    SCOPED_TRACE(file.name);
    const std::string path = folder / file.name;
    writeFile(path, file.bytes);

    GError* error = nullptr;
    EXPECT_EQ(gdk_pixbuf_new_from_file(path.c_str(), &error), nullptr);
    expectError(error, file, "still");
    g_clear_error(&error);

    EXPECT_EQ(gdk_pixbuf_animation_new_from_file(path.c_str(), &error), nullptr);
    expectError(error, file, "animation");
    g_clear_error(&error);

    GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("flic", &error));
    ASSERT_TRUE(loader) << error->message;
    EXPECT_TRUE(
        gdk_pixbuf_loader_write(loader.get(), file.bytes.data(), file.bytes.size(), &error));
    EXPECT_FALSE(gdk_pixbuf_loader_close(loader.get(), &error));
    expectError(error, file, "loader");
    EXPECT_EQ(gdk_pixbuf_loader_get_pixbuf(loader.get()), nullptr);
    g_clear_error(&error);
  }
}

}  // namespace
