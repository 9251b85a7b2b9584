// The hostile files through every native host, each run as a child whose
// peak memory and wall time are bounded by the test: flic (every output
// format, check, info, sheet), the gdk-pixbuf loader's four ways in
// (still, animation, incremental, file info) and the thumbnailer. Each
// ends within its bound, with the message it documents. The bounds are
// generous (a loaded machine, the sanitizers); without the limits these
// files take gigabytes or minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "BoundedRun.h"
#include "HostileFiles.h"
#include "e2e/E2eSupport.h"

namespace {

// Peak memory of one run, in KiB, and its wall time, in seconds. Under
// AddressSanitizer a block of gigabytes that the reader takes and never
// touches (a header's image, a stamp) costs an eighth of its size in
// shadow memory when freed: 540 MiB for 65535 x 65535.
#ifdef FLIC_SANITIZED
constexpr std::uint64_t kPeakKiB = 1024 * 1024;
#else
constexpr std::uint64_t kPeakKiB = 400 * 1024;
#endif
constexpr double kSeconds = 60;

struct HostileFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

const std::vector<HostileFile>& hostileFiles() {
  static const std::vector<HostileFile> files = {
      {"frame-size-0.flc", hostile::frameOfSize0()},
      {"huge.flc", hostile::largeHeader(65535, 65535)},
      {"tall.flc", hostile::largeHeader(65535, 10922)},
      {"stamp-65535.flc", hostile::largeStamp(65535, 65535)},
      {"stamp-4000.flc", hostile::largeStamp(4000, 4000)},
      {"many-4000.flc", hostile::manyLargeFrames()},
      {"fast-1000.flc", hostile::fastFrames(1000, 1000, 1100)},
  };
  return files;
}

// The files written once into a folder of this process's own.
const TempFolder& folder() {
  static const TempFolder made;
  static const bool written = [] {
    for (const HostileFile& file : hostileFiles()) writeFile(made / file.name, file.bytes);
    return true;
  }();
  (void)written;
  return made;
}

void expectBounded(const BoundedRun& run, const std::string& what) {
  EXPECT_LE(run.peakKiB, kPeakKiB) << what << " peaked at " << run.peakKiB / 1024 << " MiB";
  EXPECT_LE(run.seconds, kSeconds) << what;
}

constexpr char kPictureLimit[] =
    "is too large (the limit is 67,108,864 pixels a picture); --max-pixels N lifts it";
constexpr char kTotalLimit[] = "past its limit of 1,073,741,824; --max-total-pixels N lifts it";

struct FlicCase {
  const char* file;
  std::vector<std::string> options;  // before FILE
  int status;
  const char* message;  // a part of stderr (or of stdout for check)
};

std::vector<FlicCase> flicCases() {
  std::vector<FlicCase> cases;
  const std::vector<std::string> formats = {"gif", "apng", "webp", "mp4", "webm", "png", "rgb"};
  for (const std::string& format : formats) {
    cases.push_back({"frame-size-0.flc", {"convert", "-f", format}, 3, "frame 2 is damaged"});
    cases.push_back({"huge.flc", {"convert", "-f", format}, 1, kPictureLimit});
    cases.push_back({"tall.flc", {"convert", "-f", format}, 1, kPictureLimit});
    cases.push_back({"stamp-65535.flc",
                     {"convert", "--stamp", "-f", format},
                     1,
                     "the postage stamp of 65535 x 65535 pixels (4,294,836,225) is too large"});
    cases.push_back({"many-4000.flc", {"convert", "-f", format}, 1, kTotalLimit});
    cases.push_back({"fast-1000.flc", {"convert", "-f", format}, 1, kTotalLimit});
  }
  cases.push_back({"stamp-4000.flc", {"convert", "--stamp", "-f", "png"}, 0, ""});
  for (const char* file : {"huge.flc", "tall.flc"}) {
    cases.push_back({file, {"info"}, 1, kPictureLimit});
    cases.push_back({file, {"check"}, 1, kPictureLimit});
    cases.push_back({file, {"sheet"}, 1, kPictureLimit});
  }
  cases.push_back({"frame-size-0.flc", {"check"}, 3, "frame 2 is damaged"});
  cases.push_back({"frame-size-0.flc", {"sheet"}, 3, "frame 2 is damaged"});
  cases.push_back({"many-4000.flc", {"check"}, 1, kTotalLimit});
  cases.push_back({"fast-1000.flc", {"check"}, 1, kTotalLimit});
  cases.push_back({"fast-1000.flc", {"check", "--max-total-pixels", "none"}, 0, "ok, 1100 frames"});
  cases.push_back({"many-4000.flc", {"sheet"}, 1, kTotalLimit});
  // The options the messages name lift the limits (a limit is the most
  // that passes); frame 1 alone can pass the run's limit.
  cases.push_back({"huge.flc", {"info", "--max-pixels", "none"}, 1, kTotalLimit});
  cases.push_back({"frame-size-0.flc", {"info", "--max-pixels", "307200"}, 0, ""});
  cases.push_back({"many-4000.flc", {"convert", "--frames", "70", "-f", "gif"}, 1, kTotalLimit});
  cases.push_back({"many-4000.flc",
                   {"convert", "--frames", "70", "--max-total-pixels", "none", "-f", "gif"},
                   0,
                   ""});
  cases.push_back({"frame-size-0.flc",
                   {"info", "--max-pixels", "100"},
                   1,
                   "(the limit is 100 pixels a picture)"});
  return cases;
}

class HostileFlic : public testing::TestWithParam<FlicCase> {};

TEST_P(HostileFlic, EndsWithinItsBoundWithTheDocumentedMessage) {
  const FlicCase& c = GetParam();
  TempFolder out;
  std::vector<std::string> command = {FLIC_EXE, "-q"};
  command.insert(command.end(), c.options.begin(), c.options.end());
  command.push_back(folder() / c.file);
  const std::string& verb = c.options.front();
  if (verb == "convert") {
    const bool series = std::find(c.options.begin(), c.options.end(), "png") != c.options.end() &&
                        std::find(c.options.begin(), c.options.end(), "--stamp") == c.options.end();
    command.push_back(series ? out / "%04d.png" : out / "out");
  } else if (verb == "sheet") {
    command.push_back(out / "sheet.png");
  }
  const BoundedRun run = runBounded(command);
  const std::string what = testing::PrintToString(command);
  EXPECT_EQ(run.status, c.status) << what << "\n" << run.err << run.out;
  EXPECT_NE((run.err + run.out).find(c.message), std::string::npos) << what << "\n"
                                                                    << run.err << run.out;
  expectBounded(run, what);
  // A refused run leaves nothing behind.
  if (c.status == 1) {
    EXPECT_TRUE(listFolder(out.path()).empty()) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFlic, testing::ValuesIn(flicCases()),
                         [](const testing::TestParamInfo<FlicCase>& param) {
                           std::string name = param.param.file;
                           for (const std::string& option : param.param.options)
                             name += "_" + option;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + "_" + std::to_string(param.index);
                         });

// The loader: each way in ends within its bound; the size is refused from
// the header (INSUFFICIENT_MEMORY, naming the variable that lifts it), and
// so is the close of an incremental load that was refused.
struct LoaderCase {
  const char* file;
  bool refused;
  const char* expected;  // a part of what the probe prints
};

class HostileLoader : public testing::TestWithParam<LoaderCase> {};

constexpr char kLoaderRefusal[] = "pixels a picture); FLIC_PIXBUF_MAX_PIXELS=N lifts it";

TEST_P(HostileLoader, EveryWayInEndsWithinItsBound) {
  const LoaderCase& c = GetParam();
  const std::vector<std::string> environment = {std::string("GDK_PIXBUF_MODULE_FILE=") +
                                                FLIC_LOADER_CACHE};
  for (const char* mode : {"still", "animation", "incremental", "info"}) {
    const BoundedRun run = runBounded({FLIC_PIXBUF_PROBE, mode, folder() / c.file}, environment);
    const std::string what = std::string(c.file) + " by " + mode;
    expectBounded(run, what);
    const bool refusal = c.refused;
    EXPECT_EQ(run.status, refusal ? 1 : 0) << what << ": " << run.out << run.err;
    if (std::string(mode) == "info") {
      // gdk_pixbuf_get_file_info gives no error, only no size.
      if (refusal) {
        EXPECT_NE(run.out.find("refused"), std::string::npos) << what;
      }
      continue;
    }
    if (std::string(mode) == "incremental" && refusal) {
      // Refused at the write. gdk-pixbuf closes the loader itself then
      // (its stop_load decodes nothing and fails too, as the bounds show),
      // and answers a later close with success, whatever the loader says.
      EXPECT_NE(run.out.find("write refused"), std::string::npos) << what << ": " << run.out;
    }
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << what << ": " << run.out;
    if (refusal) {
      // GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
      EXPECT_NE(run.out.find("refused 1: "), std::string::npos) << what << ": " << run.out;
    }
  }
}

TEST_P(HostileLoader, TheThumbnailerEndsWithinItsBound) {
  if (std::string(FLIC_PIXBUF_THUMBNAILER).find("not-found") != std::string::npos)
    GTEST_SKIP() << "gdk-pixbuf-thumbnailer is not installed";
  const LoaderCase& c = GetParam();
  TempFolder out;
  std::vector<std::string> environment = {std::string("GDK_PIXBUF_MODULE_FILE=") +
                                          FLIC_LOADER_CACHE};
  const std::string runtime = FLIC_ASAN_RUNTIME;
  if (!runtime.empty()) {
    environment.push_back("LD_PRELOAD=" + runtime + " " + FLIC_LIBSTDCXX);
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  const std::string thumbnail = out / "thumbnail.png";
  const BoundedRun run =
      runBounded({FLIC_PIXBUF_THUMBNAILER, "-s", "128", folder() / c.file, thumbnail}, environment);
  const std::string what = std::string("thumbnailer on ") + c.file;
  expectBounded(run, what);
  const bool refusal = c.refused;
  EXPECT_EQ(run.status != 0, refusal) << what << ": " << run.err;
  EXPECT_EQ(fileExists(thumbnail), !refusal) << what << ": " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileLoader,
                         testing::Values(LoaderCase{"huge.flc", true, kLoaderRefusal},
                                         LoaderCase{"tall.flc", true, kLoaderRefusal},
                                         LoaderCase{"frame-size-0.flc", false, "loaded 640 x 480"},
                                         LoaderCase{"stamp-65535.flc", false, "loaded 320 x 200"},
                                         LoaderCase{"many-4000.flc", false, "loaded 4000 x 4000"},
                                         LoaderCase{"fast-1000.flc", false, "loaded 1000 x 1000"}),
                         [](const testing::TestParamInfo<LoaderCase>& param) {
                           std::string name = param.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
