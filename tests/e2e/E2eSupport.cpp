/*
 * Runs programs for the end-to-end tests and turns what they leave behind into values a test can
 * compare. A command goes through ChildProcess with its output sent to temporary files, and comes
 * back as one RunResult; a second path drives a program on a pseudo-terminal. PNG and GIF files
 * are decoded by libpng and giflib into plain RGB bytes, so frames from different formats can be
 * compared directly. The process helpers read Linux's /proc, where a process that has gone simply
 * reads as empty. The manifest is loaded once and shared by the later lookups.
 */
#include "E2eSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/CorpusManifest.h"

// Passed on to posix_spawn, so a child sees the environment of the test process.
extern char** environ;

namespace {

// A file that cannot be opened gives an empty string, not an error; descendants() and
// processEnded() rely on this when a process vanishes between two looks. Reading to the end,
// without asking for the size, also suits /proc files, which report size 0.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Uses lstat, so a symbolic link is unlinked itself and the tree it points to is left alone. A
// path that does not exist is no error.
void removeTree(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    // A folder whose permissions a test took away could be neither listed nor emptied, so they are
    // given back first.
    chmod(path.c_str(), 0700);
    for (const std::string& name : listFolder(path)) removeTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

// An empty name in files leaves that descriptor as inherited. posix_spawn does no PATH search, so
// command[0] must be a path. A failure to start does not throw: it is kept in spawnError for the
// caller to ask for.
ChildProcess::ChildProcess(const std::vector<std::string>& command, const StandardFiles& files) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!files.in.empty())
    posix_spawn_file_actions_addopen(&actions, 0, files.in.c_str(), O_RDONLY, 0);
  if (!files.out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  if (!files.err.empty())
    posix_spawn_file_actions_addopen(&actions, 2, files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  std::vector<char*> argv;
  // The pointers refer to the strings in command, which outlive the spawn call.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  spawnError = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn leaves the pid unspecified on failure; 0 makes the other methods treat the object
  // as having no child.
  if (spawnError != 0) child = 0;
}

// The descendants are listed and killed before the child: once a parent dies its children pass to
// another process and can no longer be found through it. The final wait() keeps the child from
// staying a zombie.
ChildProcess::~ChildProcess() {
  if (child <= 0 || reaped) return;
  for (const pid_t descendant : descendants()) kill(descendant, SIGKILL);
  kill(child, SIGKILL);
  wait();
}

// Only a snapshot: processes may start or end while /proc is being read. The child itself is not
// in the result.
std::vector<pid_t> ChildProcess::descendants() const {
  std::vector<pid_t> pids;
  if (child <= 0 || reaped) return pids;
  // Breadth first; every pid listed is a child of one already found.
  std::vector<pid_t> parents{child};
  // Goes by index because parents grows inside the loop, which would invalidate iterators. The
  // size limit stops the walk when the tree grows out of hand.
  for (std::size_t next = 0; next < parents.size() && parents.size() < 4096; ++next) {
    const std::string id = std::to_string(parents[next]);
    std::istringstream list(slurp("/proc/" + id + "/task/" + id + "/children"));
    for (pid_t pid = 0; list >> pid;) {
      if (pid <= 0) continue;
      pids.push_back(pid);
      parents.push_back(pid);
    }
  }
  return pids;
}

// Returns the raw waitpid status, to be taken apart with WIFEXITED and its relatives. With no
// child, or one already reaped, it returns 0 at once; setting reaped prevents a second waitpid or
// a kill on a pid the system may have reused.
int ChildProcess::wait() {
  int status = 0;
  if (child <= 0 || reaped) return status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  reaped = true;
  return status;
}

// The limit is in milliseconds, checked in steps of 10: a limit of 25 looks at 0, 10 and 20 and
// then gives up. True with status untouched means there was nothing left to wait for; false leaves
// the child to the caller or the destructor.
bool ChildProcess::waitWithin(int limit, int& status) {
  if (child <= 0 || reaped) return true;
  for (int waited = 0; waited <= limit; waited += 10) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      reaped = true;
      return true;
    }
    if (ended < 0 && errno != EINTR) return false;
    usleep(10'000);
  }
  return false;
}

// The input is the path of a file for standard input, not text. Output goes to files instead of
// pipes, so a child that writes a lot to both streams cannot block on a full pipe while the test
// waits for its end.
RunResult run(const std::vector<std::string>& command, const std::string& input) {
  // mkstemp writes the final name over the X's, so these must be writable arrays.
  char outName[] = "/tmp/flic-e2e-out-XXXXXX";
  char errName[] = "/tmp/flic-e2e-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  // Just the names are needed from here on: the child opens the files itself.
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot make capture files");

  RunResult result;
  {
    ChildProcess child(command, {input, outName, errName});
    if (child.error() == 0) {
      const int status = child.wait();
      // A signal is reported as a shell does it: SIGKILL, number 9, gives 128 + 9 = 137.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      result.err = "cannot start " + command[0] + ": " + std::strerror(child.error());
    }
  }
  result.out = slurp(outName);
  // Appended, since err may already hold the message that the command did not start.
  result.err += slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

RunResult runFlic(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> command{FLIC_EXE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command, input);
}

// Standard output and error both arrive in result.out, as they share the terminal. The text is
// typed once the prompt has appeared in the output gathered so far.
RunResult runOnTerminal(const std::vector<std::string>& command, const std::string& prompt,
                        const std::string& typed) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) throw std::runtime_error("cannot open a pseudo-terminal");
  if (child == 0) {
    // execv returns only on failure. _exit then skips the exit handlers and stream buffers copied
    // from the test process, which would otherwise run or be flushed twice.
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  bool sent = false;
  // Each turn counts as 100 ms even if data came sooner, so the loop takes at most 600 turns.
  for (int waited = 0; waited < 60'000;) {
    if (!sent && result.out.find(prompt) != std::string::npos) {
      const ssize_t put = write(terminal, typed.data(), typed.size());
      sent = put == static_cast<ssize_t>(typed.size());
    }
    pollfd ready{terminal, POLLIN, 0};
    const int got = poll(&ready, 1, 100);
    waited += 100;
    if (got <= 0) continue;
    char buffer[4096];
    const ssize_t length = read(terminal, buffer, sizeof buffer);
    if (length <= 0) break;  // EIO: every holder of the terminal's other side has gone
    result.out.append(buffer, static_cast<std::size_t>(length));
  }
  close(terminal);
  int status = 0;
  // Zero means the child has not ended yet, for example after the loop ran out of turns; killing
  // it keeps the second waitpid from hanging.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Looks at where the open descriptors of the process point, whatever mode they were opened in. The
// slash added to folder keeps /tmp/a from matching /tmp/ab/x. A process that has gone lists no
// descriptors and gives false.
bool writesInto(pid_t pid, const std::string& folder) {
  const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& name : listFolder(descriptors)) {
    char target[4096];
    const ssize_t length = readlink((descriptors + "/" + name).c_str(), target, sizeof target - 1);
    if (length > 0 &&
        std::string(target, static_cast<std::size_t>(length)).rfind(folder + "/", 0) == 0)
      return true;
  }
  return false;
}

// A zombie counts as ended, though its /proc entry remains until it is reaped. The state letter
// follows the program name in parentheses, and that name may itself contain ')', hence the search
// from the right: "12 (a) b) Z 1" is read as state Z.
bool processEnded(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// A name without a slash counts as no ffmpeg, since run() starts programs by path.
bool haveFfmpeg() { return std::string(FFMPEG_EXE).find('/') != std::string::npos; }

RunResult ffmpegRgb(const std::string& file) {
  return run({FFMPEG_EXE, "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

// An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the X's within pattern, which then
// holds the real name.
TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/flic-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  folder = pattern;
}

TempFolder::~TempFolder() { removeTree(folder); }

// A missing file reads as empty, so a test that must tell the two apart asks fileExists() first.
std::vector<std::uint8_t> readFile(const std::string& path) {
  const std::string bytes = slurp(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Replaces what the file held. A failed open shows in the check after the write, because the
// stream stays in its failed state.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// True for folders too; a link is followed, so one that points nowhere gives false.
bool fileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

// Sorted, because readdir promises no order. Leaving out "." and ".." is also what lets
// removeTree() recurse without climbing out of its folder. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// ---- PNG ----

namespace {

// libpng does not allow an error handler to return, so this stores the message and jumps to the
// setjmp in readPngInto().
void pngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print to standard error.
void pngWarning(png_structp, png_const_charp) {}

// Reads into image; answers false (with error set) when libpng fails.
bool readPngInto(std::FILE* file, PngImage& image, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  // An error in any libpng call below lands here. The vectors being filled belong to the caller's
  // image, so the jump does not skip their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.colourType = png_get_color_type(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  png_uint_32 physX = 0;
  png_uint_32 physY = 0;
  int unit = 0;
  image.hasPhys = png_get_pHYs(png, info, &physX, &physY, &unit) != 0;
  image.physX = physX;
  image.physY = physY;
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      image.palette.push_back(colours[i].red);
      image.palette.push_back(colours[i].green);
      image.palette.push_back(colours[i].blue);
    }
  }
  // No conversions are requested, so at 8 bits a row is width bytes for palette images and 3 x
  // width for RGB, with no padding between rows.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_read_row(png, image.pixels.data() + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// Keeps the samples as stored in pixels and the colours they stand for in rgb. What is neither
// palette nor RGB at 8 bits throws, so a test cannot compare bytes of another layout by mistake.
PngImage readPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  PngImage image;
  std::string error;
  const bool ok = readPngInto(file, image, error);
  std::fclose(file);
  if (!ok) throw std::runtime_error(path + ": " + error);
  if (image.bitDepth != 8) throw std::runtime_error(path + ": not 8 bits per sample");
  if (image.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (const std::uint8_t index : image.pixels) {
      // All three bytes of the colour must exist: with 43 colours (129 bytes) index 42 ends at
      // byte 128 and passes, while index 43 would need byte 131 and throws.
      if (3u * index + 2 >= image.palette.size())
        throw std::runtime_error(path + ": pixel beyond the palette");
      for (int c = 0; c < 3; ++c)
        image.rgb.push_back(image.palette[3u * index + static_cast<unsigned>(c)]);
    }
  } else if (image.colourType == PNG_COLOR_TYPE_RGB) {
    image.rgb = image.pixels;
  } else {
    throw std::runtime_error(path + ": neither palette nor RGB");
  }
  return image;
}

// ---- GIF ----

GifAnimation readGif(const std::string& path) {
  // Plays the animation as a viewer would: each image is drawn over a running canvas, which is
  // copied out and then disposed of as the image asks.
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) throw std::runtime_error(path + ": " + GifErrorString(error));
  if (DGifSlurp(gif) != GIF_OK) {
    // Taken before DGifCloseFile, which frees the structure holding the error code.
    const std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    throw std::runtime_error(path + ": " + message);
  }
  GifAnimation animation;
  animation.width = static_cast<std::uint32_t>(gif->SWidth);
  animation.height = static_cast<std::uint32_t>(gif->SHeight);
  // Starts as black with alpha 0; the background colour named in the file is not used.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(animation.width) * animation.height * 3,
                                   0);
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(animation.width) * animation.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    for (int e = 0; e + 1 < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      const ExtensionBlock& data = saved.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
          data.Bytes[0] == 1) {
        // The repeat count is stored low byte first: bytes 5 and 1 give 5 + 256 = 261. Zero stands
        // for endless looping.
        animation.loopRepeats = data.Bytes[1] | data.Bytes[2] << 8;
        animation.loopsForever = animation.loopRepeats == 0;
      }
    }
    GraphicsControlBlock control{};
    // An image without a control block leaves control as it is, and the zero from the initialiser
    // would make colour index 0 transparent.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& desc = saved.ImageDesc;
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) throw std::runtime_error(path + ": an image without colours");
    const std::vector<std::uint8_t> before = canvas;
    const std::vector<std::uint8_t> alphaBefore = alpha;
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = saved.RasterBits[y * desc.Width + x];
        // A transparent pixel keeps both the colour and the alpha left by earlier images.
        if (index == control.TransparentColor) continue;
        const int cx = desc.Left + x;
        const int cy = desc.Top + y;
        if (cx >= gif->SWidth || cy >= gif->SHeight || index >= colours->ColorCount) continue;
        // Three bytes per pixel, row by row: on a canvas 10 wide, x = 3 and y = 2 start at byte (2
        // x 10 + 3) x 3 = 69.
        std::uint8_t* pixel =
            canvas.data() +
            (static_cast<std::size_t>(cy) * animation.width + static_cast<std::size_t>(cx)) * 3;
        pixel[0] = colours->Colors[index].Red;
        pixel[1] = colours->Colors[index].Green;
        pixel[2] = colours->Colors[index].Blue;
        alpha[static_cast<std::size_t>(cy) * animation.width + static_cast<std::size_t>(cx)] = 255;
      }
    GifImage image;
    // Copied before the disposal below, which takes effect after the image's delay and so matters
    // to the next image only.
    image.canvas = canvas;
    image.alpha = alpha;
    image.delayCs = static_cast<std::uint32_t>(control.DelayTime);
    image.left = static_cast<std::uint32_t>(desc.Left);
    image.top = static_cast<std::uint32_t>(desc.Top);
    image.width = static_cast<std::uint32_t>(desc.Width);
    image.height = static_cast<std::uint32_t>(desc.Height);
    image.localColours = desc.ColorMap != nullptr;
    animation.images.push_back(image);
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      // Clears the image's own rectangle, clipped to the canvas, and not the whole canvas.
      for (int y = desc.Top; y < desc.Top + desc.Height && y < gif->SHeight; ++y)
        for (int x = desc.Left; x < desc.Left + desc.Width && x < gif->SWidth; ++x) {
          const std::size_t at =
              static_cast<std::size_t>(y) * animation.width + static_cast<std::size_t>(x);
          std::memset(canvas.data() + at * 3, 0, 3);
          alpha[at] = 0;
        }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
      alpha = alphaBefore;
    }
  }
  DGifCloseFile(gif, &error);
  return animation;
}

// ---- JSON ----

Json parseJson(const std::string& text) { return Json::parse(text); }

// ---- corpus ----

bool corpusPresent() { return corpus::manifestPresent(); }

std::string corpusPath(const std::string& file) { return corpus::folder() + "/" + file; }

// Read on the first call and kept until the process ends, so the pointers manifestRow() hands out
// stay valid.
const std::vector<ManifestRow>& manifest() {
  static const std::vector<ManifestRow> rows = [] {
    std::vector<ManifestRow> out;
    for (const corpus::ManifestRow& row : corpus::readManifest()) out.push_back(row.fields);
    return out;
  }();
  return rows;
}

// Null when the manifest has no such file; the match is exact, path included.
const ManifestRow* manifestRow(const std::string& file) {
  for (const ManifestRow& row : manifest())
    if (row.at("file") == file) return &row;
  return nullptr;
}

// GoogleTest takes just letters, digits and underscores in parameter names: "pillow/a.fli" becomes
// "pillowafli". Names must also be unique within a suite, so two paths may not differ in
// punctuation alone.
std::string testName(const std::string& file) {
  std::string name;
  for (const char c : file)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
  return name;
}

// Replaces every {in}, then every {out}. Each search starts again from the front, so a value must
// not contain its own field, or the loop would never end.
std::string filled(std::string text, const std::string& in, const std::string& out) {
  for (const auto& [field, value] :
       {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}})
    for (std::size_t at; (at = text.find(field)) != std::string::npos;)
      text.replace(at, field.size(), value);
  return text;
}
