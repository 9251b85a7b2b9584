/*
 * Supplies the tests with their input files, the frames the flic program decodes as reference, and
 * a way to run other programs. A case from loadCases holds only names; its path() turns them into
 * a real file, writing the generated samples on first use. The path then goes to readHeader for
 * the sizes, and these give flicFrames the byte length at which it cuts the output into frames.
 * packedRgb brings a pixbuf into that same layout, so the two can be compared as plain vectors.
 */
#include "PixbufSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "decode/ChunkTypes.h"
#include "e2e/E2eSupport.h"
#include "e2e/SampleFiles.h"

extern char** environ;

namespace {
std::unique_ptr<TempFolder> sampleFolder;
}

void writeSamplesOnce() {
  // The folder pointer doubles as the flag that the samples exist, and it keeps the folder object
  // alive until the process ends.
  if (sampleFolder) return;
  sampleFolder = std::make_unique<TempFolder>();
  writeSamples(sampleFolder->path());
}

std::string LoadCase::path() const {
  if (!sample) return corpusPath(file);
  writeSamplesOnce();
  return (*sampleFolder) / file;
}

std::vector<LoadCase> loadCases() {
  std::vector<LoadCase> cases;
  // Only names are gathered here and no sample is written. The prefixes keep a sample and a corpus
  // file of the same name from giving two tests one name.
  for (const Sample& sample : samples())
    cases.push_back({"sample_" + testName(sample.name), sample.name, true});
  for (const ManifestRow& row : manifest()) {
    const std::string& file = row.at("file");
    cases.push_back({"corpus_" + testName(file), file, false});
  }
  return cases;
}

HeaderInfo readHeader(const std::string& path) {
  std::uint8_t header[128] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // Little-endian whatever the host: bytes 0x11, 0xAF give 0x11 | 0xAF00 = 0xAF11.
  const auto word = [&](int at) {
    return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8);
  };
  HeaderInfo fields;
  fields.fli = word(4) == FLI_MAGIC;
  fields.frames = word(6);
  fields.width = word(8);
  fields.height = word(10);
  fields.speed = word(16) | word(18) << 16;
  return fields;
}

Reference flicFrames(const std::string& path, std::uint32_t count, std::size_t frameBytes) {
  const RunResult r = runFlic({"convert", path, "-", "--frames", std::to_string(count)});
  return {splitFrames(r.out, frameBytes), r.status};
}

std::string formatName(GdkPixbufFormat* format) {
  gchar* name = gdk_pixbuf_format_get_name(format);
  std::string copy = name != nullptr ? name : "";
  g_free(name);
  return copy;
}

std::vector<std::uint8_t> packedRgb(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Rows are copied by their pixel bytes, not by the stride: the last row of a pixbuf may end
  // without padding, so a whole stride could read past it.
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> rgb(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * row;
    if (channels == 3) {
      std::memcpy(out, in, row);
      continue;
    }
    for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, in + x * channels, 3);
  }
  return rgb;
}

Command runWith(const std::vector<std::string>& environment,
                const std::vector<std::string>& command) {
  TempFolder folder;
  const std::string errFile = folder / "stderr";
  // Entries given replace inherited ones of the same name.
  std::vector<std::string> entries = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited = *entry;
    // The name keeps its '=', so a given PATH_X=1 does not replace an inherited PATH=/bin.
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(
        environment.begin(), environment.end(),
        [&](const std::string& given) { return given.compare(0, name.size(), name) == 0; });
    if (!replaced) entries.push_back(inherited);
  }
  std::vector<char*> env;
  // These pointers lead into the strings of entries, which must not grow or change until the spawn
  // is done.
  for (std::string& entry : entries) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stderr in a file, waiting for the exit before reading cannot block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  Command result;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal reads as in a shell: signal 11 gives 139. When the spawn fails, status
    // stays -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  const std::vector<std::uint8_t> err = readFile(errFile);
  result.err.assign(err.begin(), err.end());
  return result;
}

std::vector<std::string> uninstrumentedEnvironment() {
  const std::string runtime = FLIC_ASAN_RUNTIME;
  if (runtime.empty()) return {};
  // libstdc++ too: the runtime finds the C++ functions it intercepts (the
  // throw of an exception) only in libraries loaded before it starts.
  return {"LD_PRELOAD=" + runtime + " " + FLIC_LIBSTDCXX, "ASAN_OPTIONS=detect_leaks=0"};
}
