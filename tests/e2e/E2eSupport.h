// What the end-to-end tests need to use flic as a user would: run it (and
// FFmpeg), read back what it wrote (PNG, GIF, JSON), and find the corpus.
#pragma once

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Where a started program's standard streams go: files by path, opened for
// it (stdin for reading; stdout and stderr written, made or emptied). An
// empty path leaves the test's own stream.
struct StandardFiles {
  std::string in = "/dev/null";
  std::string out;
  std::string err;
};

// A program started with posix_spawn (command[0] a path, not searched for)
// that does not outlive the test: unless wait() has reaped it, the
// destructor SIGKILLs its descendants (as /proc lists them), then it, and
// reaps it, whatever way the test leaves.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& command, const StandardFiles& files);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // 0 once started, else posix_spawn's error number.
  int error() const { return spawnError; }
  pid_t pid() const { return child; }
  // The processes it started, and theirs, that still run, from /proc.
  std::vector<pid_t> descendants() const;
  // Waits for it to end; answers waitpid's status.
  int wait();
  // Waits at most `limit` milliseconds; false if it still runs.
  bool waitWithin(int limit, int& status);

 private:
  pid_t child = 0;
  int spawnError = 0;
  bool reaped = false;
};

// Runs program with arguments, stdin from a file (/dev/null unless given),
// capturing both outputs.
// A case table's argument or message with {in} and {out} replaced by the
// folders a test runs in.
std::string filled(std::string text, const std::string& in, const std::string& out);

RunResult run(const std::vector<std::string>& command, const std::string& input = "/dev/null");
// Runs flic with arguments.
RunResult runFlic(const std::vector<std::string>& arguments,
                  const std::string& input = "/dev/null");
// Runs command on a pseudo-terminal of its own (its standard input, output
// and error), typing `typed` once the terminal shows `prompt`. out holds
// all the terminal showed (echo included, lines ending in \r\n). Gives up
// and kills it after 60 s.
RunResult runOnTerminal(const std::vector<std::string>& command, const std::string& prompt,
                        const std::string& typed);

// True when process pid holds a descriptor open on a file in folder (a
// file being written, named or not).
bool writesInto(pid_t pid, const std::string& folder);
// True when process pid has ended (gone, or a zombie no one reaped).
bool processEnded(pid_t pid);

// Cuts raw RGB24 output (flic's or FFmpeg's) into whole frames.
inline std::vector<std::vector<std::uint8_t>> splitFrames(const std::string& bytes,
                                                          std::size_t frameBytes) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; frameBytes != 0 && at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  return frames;
}

inline std::vector<std::vector<std::uint8_t>> splitFrames(const std::vector<std::uint8_t>& bytes,
                                                          std::size_t frameBytes) {
  return splitFrames(std::string(bytes.begin(), bytes.end()), frameBytes);
}

bool haveFfmpeg();
// `ffmpeg -v error -i FILE -f rawvideo -pix_fmt rgb24 -`: the RGB bytes.
RunResult ffmpegRgb(const std::string& file);

// A fresh folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return folder; }
  std::string operator/(const std::string& name) const { return folder + "/" + name; }

 private:
  std::string folder;
};

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool fileExists(const std::string& path);
// Names in a folder, sorted, without . and ..
std::vector<std::string> listFolder(const std::string& path);

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colourType = -1;  // libpng's PNG_COLOR_TYPE_*
  int bitDepth = 0;
  std::vector<std::uint8_t> pixels;   // indices for palette images, else RGB
  std::vector<std::uint8_t> palette;  // RGB triples of the PLTE chunk
  std::vector<std::uint8_t> rgb;      // every pixel as RGB
  bool hasPhys = false;               // libpng's pHYs: pixels per unit across and down
  std::uint32_t physX = 0;
  std::uint32_t physY = 0;
};
// Throws std::runtime_error when the file is not a readable PNG.
PngImage readPng(const std::string& path);

struct GifImage {
  std::vector<std::uint8_t> canvas;  // RGB of the whole screen after this image
  std::vector<std::uint8_t> alpha;   // per pixel: 255 drawn, 0 clear (never drawn or disposed)
  std::uint32_t delayCs = 0;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool localColours = false;
};
struct GifAnimation {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool loopsForever = false;
  int loopRepeats = -1;  // the NETSCAPE2.0 block's count; -1 without the block
  std::vector<GifImage> images;
};
// Decodes with giflib and composes each image on the canvas the way a
// viewer shows it. Throws std::runtime_error when giflib cannot read it.
GifAnimation readGif(const std::string& path);

// flic's JSON output, read with nlohmann/json. Throws on malformed input.
using Json = nlohmann::json;
Json parseJson(const std::string& text);

// The real-file corpus and its MANIFEST.tsv, where support/CorpusManifest.h
// finds them (the FLIC_CORPUS_DIR environment variable, else the build's).
bool corpusPresent();
std::string corpusPath(const std::string& file);
using ManifestRow = std::map<std::string, std::string>;
// One row per file, keyed by column name; empty when the corpus is absent.
const std::vector<ManifestRow>& manifest();
const ManifestRow* manifestRow(const std::string& file);
// A test name from a file path: letters and digits only.
std::string testName(const std::string& file);
