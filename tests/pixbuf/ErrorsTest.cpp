// Files the loader must refuse, each with the error a viewer shows: through
// the still, the animation and the incremental loader alike.
#define GDK_PIXBUF_ENABLE_BACKEND  // the loader's own table of entry points
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "PixbufSupport.h"
#include "e2e/E2eSupport.h"
#include "e2e/SampleFiles.h"
#include "hostlib/HostError.h"
#include "pixbuf/LoaderErrors.h"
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

std::vector<std::uint8_t> cutTo(std::vector<std::uint8_t> bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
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
       "the image is empty"},
      // flic refuses a header that counts no frame, whatever follows it.
      {"no-frames.flc", flicFile({.frames = 0, .width = 4, .height = 2}, {frame({})}),
       GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "0 frames"},
      // Two frames in the header, none in the file: as flic says it.
      {"header-only.flc", headerOnly(4, 2), GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "ends before frame 1"},
      // Cut inside frame 1's own header: nothing of frame 1 stands.
      {"cut-frame-1-header.flc", cutTo(sampleNamed("anim.flc").bytes, 128 + 8),
       GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file ends inside frame 1"},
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
    // Refused as soon as the header is in (huge sizes), or at the close.
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), file.bytes.data(), file.bytes.size(), &error);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    EXPECT_FALSE(written && closed);
    expectError(error, file, "loader");
    EXPECT_EQ(gdk_pixbuf_loader_get_pixbuf(loader.get()), nullptr);
    g_clear_error(&error);
  }
}

// Whether rgb is one of the frames of the uncut sample.
bool isWholeFrame(const std::vector<std::uint8_t>& rgb, const Sample& whole) {
  for (std::uint32_t frame = 1; frame <= whole.frameCount(); ++frame)
    if (whole.rgb(frame) == rgb) return true;
  return false;
}

// A file cut at every length: the loader gives a picture of the header's
// size or an error, and the animation steps on to whole frames or stops,
// never more (under the sanitizers: no bad access, no leak).
TEST(LoaderErrors, EveryCutOfAFileLoadsOrFailsCleanly) {
  for (const char* name : {"anim.flc", "anim.fli", "looped.flc", "stamp.flc"}) {
    const std::vector<std::uint8_t>& bytes = sampleNamed(name).bytes;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length) + " bytes");
      GError* error = nullptr;
      GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("flic", &error));
      ASSERT_TRUE(loader);
      const bool loaded = gdk_pixbuf_loader_write(loader.get(), bytes.data(), length, &error) &&
                          gdk_pixbuf_loader_close(loader.get(), &error);
      GErrorPtr failure(error);
      if (!loaded) {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        continue;
      }
      GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
      ASSERT_NE(animation, nullptr);
      const int width = gdk_pixbuf_animation_get_width(animation);
      EXPECT_EQ(width, static_cast<int>(sampleNamed(name).width));
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GTimeVal time{1000, 0};
      GRef<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &time));
      for (int step = 0; step < 16; ++step) {
        time.tv_sec += 1;
        const bool advanced = gdk_pixbuf_animation_iter_advance(iter.get(), &time);
        GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(iter.get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(frame), width);
        // Also when it falls behind and a step it makes up meets the cut.
        if (advanced) {
          EXPECT_TRUE(isWholeFrame(packedRgb(frame), sampleNamed(name))) << "second " << step + 1;
        }
      }
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
}

// Every kind of failure a loader entry point's body throws, and the code
// and message the viewer gets for it.
TEST(LoaderErrors, EachFailureKindMapsToItsCodeAndMessage) {
  struct Mapping {
    const char* kind;
    std::function<int()> body;
    GdkPixbufError code;
    const char* message;  // the whole text
  };
  const std::vector<Mapping> mappings = {
      {"the reader module cannot be loaded",
       []() -> int { throw HostError("cannot load the reader module x.so: no such file"); },
       GDK_PIXBUF_ERROR_FAILED, "cannot load the reader module x.so: no such file"},
      {"out of memory", []() -> int { throw std::bad_alloc(); },
       GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to load the FLIC file"},
      {"another exception", []() -> int { throw std::logic_error("a broken promise"); },
       GDK_PIXBUF_ERROR_FAILED, "the FLIC loader failed: a broken promise"},
      {"not an exception", []() -> int { throw 42; }, GDK_PIXBUF_ERROR_FAILED,
       "the FLIC loader failed"},
  };
  for (const Mapping& m : mappings) {
    SCOPED_TRACE(m.kind);
    GError* error = nullptr;
    EXPECT_EQ(guarded(&error, -1, m.body), -1);
    ASSERT_NE(error, nullptr);
    GErrorPtr owned(error);
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
    EXPECT_EQ(error->code, m.code);
    EXPECT_STREQ(error->message, m.message);

    // An error already set stays the one reported; no error pointer at
    // all is taken too.
    GError* first = nullptr;
    g_set_error_literal(&first, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "first");
    EXPECT_EQ(guarded(&first, -1, m.body), -1);
    GErrorPtr kept(first);
    EXPECT_EQ(first->code, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
    EXPECT_STREQ(first->message, "first");
    EXPECT_EQ(guarded(nullptr, -1, m.body), -1);
  }
  GError* error = nullptr;
  EXPECT_EQ(guarded(&error, -1, [] { return 7; }), 7);
  EXPECT_EQ(error, nullptr);
}

// A read that fails is no fault of the file's: the loader's own entry
// points for a whole file, given one gdk-pixbuf could not read.
TEST(LoaderErrors, AFailedReadIsALoaderFailure) {
  void* library = dlopen(FLIC_LOADER_FILE, RTLD_NOW | RTLD_LOCAL);  // kept: gdk-pixbuf keeps it too
  ASSERT_NE(library, nullptr) << dlerror();
  const auto fill = reinterpret_cast<GdkPixbufModuleFillVtableFunc>(dlsym(library, "fill_vtable"));
  ASSERT_NE(fill, nullptr);
  GdkPixbufModule module{};
  fill(&module);
  TempFolder folder;
  const std::string path = folder / "anim.flc";
  writeFile(path, sampleNamed("anim.flc").bytes);
  for (const bool animation : {false, true}) {
    SCOPED_TRACE(animation ? "animation" : "still");
    std::FILE* writeOnly = std::fopen(path.c_str(), "a");  // every read of it fails
    ASSERT_NE(writeOnly, nullptr);
    GError* error = nullptr;
    const gpointer loaded = animation
                                ? static_cast<gpointer>(module.load_animation(writeOnly, &error))
                                : static_cast<gpointer>(module.load(writeOnly, &error));
    std::fclose(writeOnly);
    EXPECT_EQ(loaded, nullptr);
    ASSERT_NE(error, nullptr);
    GErrorPtr owned(error);
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
    EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_FAILED) << error->message;
    EXPECT_STREQ(error->message, "the FLIC file cannot be read");
  }
}

// The reader module cannot be loaded: every entry point fails with the
// loader's failure (not a fault of the file), naming the module. The
// module is loaded once a process, so this runs in a child process of its
// own: this test program, told by the environment to run only the part
// below.
constexpr const char* kMissingModuleChild = "FLIC_PIXBUF_TEST_MISSING_MODULE_CHILD";

TEST(LoaderErrors, AMissingReaderModuleFailsEveryEntryPoint) {
  TempFolder folder;
  const std::string missing = folder / "no-such-module.so";
  const std::string sample = folder / "anim.flc";
  writeFile(sample, sampleNamed("anim.flc").bytes);
  const Command child =
      runWith({"FLIC_PIXBUF_MODULE=" + missing, std::string(kMissingModuleChild) + "=" + sample},
              {"/proc/self/exe", "--gtest_filter=LoaderErrorsChild.MissingModule"});
  EXPECT_EQ(child.status, 0) << child.err;
}

TEST(LoaderErrorsChild, MissingModule) {
  const char* sample = std::getenv(kMissingModuleChild);
  if (sample == nullptr) GTEST_SKIP() << "run by AMissingReaderModuleFailsEveryEntryPoint";
  const std::string module = std::getenv("FLIC_PIXBUF_MODULE");
  const auto expectFailure = [&](GError* error, const char* how) {
    ASSERT_NE(error, nullptr) << how;
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << how;
    EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_FAILED) << how << ": " << error->message;
    EXPECT_NE(std::string(error->message).find(module), std::string::npos)
        << how << ": " << error->message;
  };
  for (int attempt = 1; attempt <= 2; ++attempt) {  // the failure is remembered
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    GError* error = nullptr;
    EXPECT_EQ(gdk_pixbuf_new_from_file(sample, &error), nullptr);
    expectFailure(error, "still");
    g_clear_error(&error);
    EXPECT_EQ(gdk_pixbuf_animation_new_from_file(sample, &error), nullptr);
    expectFailure(error, "animation");
    g_clear_error(&error);
    const std::vector<std::uint8_t> bytes = readFile(sample);
    GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("flic", &error));
    ASSERT_TRUE(loader) << error->message;
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    EXPECT_FALSE(written && closed);
    expectFailure(error, "loader");
    g_clear_error(&error);
  }
}

}  // namespace
