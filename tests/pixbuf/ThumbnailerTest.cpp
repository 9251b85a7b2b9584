// The thumbnailer entry, run as a file manager runs it for video/x-flic
// files, writes frame 1 scaled to the size asked for, in the shape the file
// shows on screen; gdk-pixbuf-thumbnailer over the loader reports a missing
// module.
#include <gtest/gtest.h>

#include <algorithm>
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

// A field of the thumbnailer entry ("" when it has none).
std::string entryField(const char* key) {
  GKeyFile* entry = g_key_file_new();
  std::string value;
  if (g_key_file_load_from_file(entry, FLIC_THUMBNAILER_ENTRY, G_KEY_FILE_NONE, nullptr)) {
    gchar* text = g_key_file_get_string(entry, "Thumbnailer Entry", key, nullptr);
    if (text != nullptr) value = text;
    g_free(text);
  }
  g_key_file_free(entry);
  return value;
}

// The thumbnailer entry's command for one file, as a file manager fills
// in its fields: %s the size, %i the file's path, %u its URI, %o the output.
std::vector<std::string> entryCommand(const std::string& input, const std::string& output) {
  const std::string exec = entryField("Exec");
  std::vector<std::string> words;
  gchar* uri = g_filename_to_uri(input.c_str(), nullptr, nullptr);
  gchar** argv = nullptr;
  if (!exec.empty() && g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) {
    for (gchar** word = argv; *word != nullptr; ++word) {
      const std::string field = *word;
      words.push_back(field == "%s"   ? "128"
                      : field == "%i" ? input
                      : field == "%u" ? uri
                      : field == "%o" ? output
                                      : field);
    }
    g_strfreev(argv);
  }
  g_free(uri);
  return words;
}

// The MIME type a file manager sees for a file, by name and content.
std::string contentType(const std::string& path) {
  const std::vector<std::uint8_t> head = readFile(path);
  gchar* type = g_content_type_guess(path.c_str(), head.data(),
                                     std::min<std::size_t>(head.size(), 4096), nullptr);
  gchar* mime = g_content_type_get_mime_type(type);
  std::string result = mime != nullptr ? mime : "";
  g_free(mime);
  g_free(type);
  return result;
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

TEST(Thumbnailer, TheEntryWritesFrame1ScaledTo128InItsScreenShape) {
  if (!corpusPresent()) GTEST_SKIP() << "no corpus at " << FLIC_CORPUS_DIR;
  const std::string mimeTypes = entryField("MimeType");
  EXPECT_NE(mimeTypes.find("video/x-flic;"), std::string::npos) << mimeTypes;
  TempFolder out;
  for (const char* file : {"brickblaster-eos/TEST.FLC", "onyx_anim-ffmpeg-samples/x12b.fli",
                           "animator-pro/SUN.CEL", "pillow/2422.flc"}) {
    SCOPED_TRACE(file);
    const std::string input = corpusPath(file);
    // The file manager picks the entry by the file's MIME type.
    EXPECT_EQ(contentType(input), "video/x-flic");
    const std::string png = out / "thumbnail.png";
    const std::vector<std::string> command = entryCommand(input, png);
    ASSERT_GE(command.size(), 2u) << "no Exec line in " << FLIC_THUMBNAILER_ENTRY;
    const Command run = runWith(thumbnailerEnvironment(), command);
    ASSERT_EQ(run.status, 0) << run.err;

    GError* error = nullptr;
    GRef<GdkPixbuf> thumbnail(gdk_pixbuf_new_from_file(png.c_str(), &error));
    ASSERT_TRUE(thumbnail) << error->message;
    GRef<GdkPixbuf> frame1(gdk_pixbuf_new_from_file(input.c_str(), &error));
    ASSERT_TRUE(frame1) << error->message;
    // The picture's shape on screen, as flic info gives it (2422.flc's
    // 320 x 200 pixels show at 4:3).
    const Json about = parseJson(runFlic({"info", "--json", input}).out);
    const double shape =
        about["display_aspect"][0].get<double>() / about["display_aspect"][1].get<double>();
    const int width = gdk_pixbuf_get_width(frame1.get());
    const int height = gdk_pixbuf_get_height(frame1.get());
    const int thumbWidth = gdk_pixbuf_get_width(thumbnail.get());
    const int thumbHeight = gdk_pixbuf_get_height(thumbnail.get());
    EXPECT_EQ(std::max(thumbWidth, thumbHeight), std::min(128, std::max(width, height)));
    EXPECT_NEAR(static_cast<double>(thumbWidth) / thumbHeight, shape, 0.02);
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
