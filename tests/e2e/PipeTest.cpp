// flic in a pipe: "-" as FILE reads standard input, "-" as OUT writes to
// standard output in the format --format (or -f) names, byte for byte what
// the same conversion writes to a file; outputs that are pipes, devices or
// descriptors by name are written into, and stay what they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "E2eFixtures.h"

namespace {

struct PipeCase {
  const char* name;
  std::vector<std::string> format;   // for OUT "-" only: a file's name gives its format
  std::vector<std::string> options;  // for both runs, before FILE OUT
  const char* fileOutput;            // the same output written to a file
  const char* command;
};

const PipeCase kPipes[] = {
    {"Gif", {"--format", "gif"}, {}, "a.gif", "convert"},
    {"GifShortOption", {"-f", "GIF"}, {}, "a.gif", "convert"},
    {"Png", {"--format", "png"}, {"--frame", "2"}, "a.png", "convert"},
    {"Rgb", {}, {}, "a.rgb", "convert"},
    {"Webp", {"--format", "webp"}, {}, "a.webp", "convert"},
    {"Sheet", {}, {"--columns", "2"}, "s.png", "sheet"},
};

class Pipe : public SampleTest, public ::testing::WithParamInterface<PipeCase> {};

}  // namespace

TEST_P(Pipe, StandardInputToStandardOutputEqualsFileToFile) {
  const PipeCase& c = GetParam();
  const std::string file = input("anim.fli");
  std::vector<std::string> toFile{c.command, "-q"};
  toFile.insert(toFile.end(), c.options.begin(), c.options.end());
  std::vector<std::string> piped = toFile;
  piped.insert(piped.end(), c.format.begin(), c.format.end());
  toFile.insert(toFile.end(), {file, out / c.fileOutput});
  piped.insert(piped.end(), {"-", "-"});

  const RunResult written = runFlic(toFile);
  ASSERT_EQ(written.status, 0) << written.err;
  const RunResult r = runFlic(piped, file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> expected = readFile(out / c.fileOutput);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(r.out == std::string(expected.begin(), expected.end()))
      << r.out.size() << " bytes from the pipe, " << expected.size() << " in the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Pipe, ::testing::ValuesIn(kPipes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SampleTest, InfoOfStandardInputNamesItDash) {
  const RunResult r = runFlic({"info", "--json", "-"}, input("anim.flc"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = parseJson(r.out);
  EXPECT_EQ(j["file"], "-");
  EXPECT_EQ(j["frames"], sampleNamed("anim.flc").frameCount());
  const RunResult bad = runFlic({"info", "-"}, input("not-flic.txt"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("flic: standard input: not a FLIC file"), std::string::npos) << bad.err;
}

// Beyond 64 MiB standard input is held in a temporary file, not in memory:
// the same frames come out (the file is anim.flc with 65 MiB of zeros
// behind its last frame, which the reader never reaches).
TEST_F(SampleTest, LargeStandardInputGivesTheSameFrames) {
  std::vector<std::uint8_t> bytes = sampleNamed("anim.flc").bytes;
  bytes.resize(bytes.size() + (std::size_t{65} << 20), 0);
  writeFile(out / "large.flc", bytes);
  const RunResult fromFile = runFlic({"convert", "-q", out / "large.flc", "-"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const RunResult fromPipe = runFlic({"convert", "-q", "-", "-"}, out / "large.flc");
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  const Sample& s = sampleNamed("anim.flc");
  EXPECT_EQ(fromPipe.out.size(), std::size_t{s.width} * s.height * 3 * s.frameCount());
  EXPECT_TRUE(fromPipe.out == fromFile.out);
}

// Binary output is never written to a terminal, nor is a FLIC file read
// from one (script(1) gives flic a terminal).
TEST_F(SampleTest, TerminalsAreRefused) {
  if (!fileExists("/usr/bin/script")) GTEST_SKIP() << "script(1) not found";
  struct {
    std::string arguments;
    std::string message;
  } const cases[] = {
      {"convert " + input("anim.flc") + " -", "will not write raw RGB to a terminal"},
      {"convert -f gif " + input("anim.flc") + " -", "will not write a GIF to a terminal"},
      {"sheet " + input("anim.flc") + " -", "will not write a PNG to a terminal"},
      {"check -", "will not read a FLIC file from a terminal"},
  };
  for (const auto& c : cases) {
    const RunResult r =
        run({"/usr/bin/script", "-qec", std::string(FLIC_EXE) + " " + c.arguments, "/dev/null"});
    EXPECT_EQ(r.status, 2) << c.arguments << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << ": " << r.out;
  }
}

// Outputs that are not files are written into and stay what they are: a
// FIFO, a character device made here (mknod, as root) and a terminal (a
// pseudo-terminal in raw mode, for anyone). Each receives exactly the bytes
// of the same conversion to a file.
namespace {

// Reads everything written into a FIFO or a device on a thread of its own,
// until the last writer closes. A FIFO is opened on that thread: the open
// waits for flic's, as flic's waits for it.
class Drain {
 public:
  explicit Drain(int descriptor) : fd(descriptor) { start(); }
  explicit Drain(const std::string& fifo) : path(fifo) { start(); }
  ~Drain() {
    if (reader.joinable()) reader.join();
    if (fd >= 0) close(fd);
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  std::string take() {
    reader.join();
    return bytes;
  }

 private:
  void start() {
    reader = std::thread([this] {
      if (fd < 0) fd = open(path.c_str(), O_RDONLY);
      char buffer[4096];
      for (ssize_t got = 0; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    });
  }

  int fd = -1;
  std::string path;
  std::string bytes;
  std::thread reader;
};

std::string gifOfAnim(const std::string& file, const TempFolder& out) {
  const RunResult r = runFlic({"convert", "-q", "-y", file, out / "expected.gif"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> bytes = readFile(out / "expected.gif");
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(SampleTest, FifoReceivesTheBytesAndStaysAFifo) {
  const std::string fifo = out / "p";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string expected = gifOfAnim(input("anim.flc"), out);
  Drain drain(fifo);
  const RunResult r = runFlic({"convert", "-q", "-f", "gif", input("anim.flc"), fifo});
  EXPECT_EQ(r.status, 0) << r.err;
  // A writer that comes and goes, so that the reader's open returns even
  // when flic never opened the FIFO.
  const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  const std::string received = drain.take();
  EXPECT_TRUE(received == expected) << received.size() << " bytes";
  struct stat status {};
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(SampleTest, TerminalDeviceReceivesTheBytesAndStaysADevice) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // bytes as they are: no \n to \r\n
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  const std::string expected = gifOfAnim(input("anim.flc"), out);
  const RunResult r = runFlic({"convert", "-q", "-f", "gif", input("anim.flc"), name});
  EXPECT_EQ(r.status, 0) << r.err;
  close(slave);  // the master then reads to its end (EIO)
  Drain drain(master);
  EXPECT_TRUE(drain.take() == expected);
  struct stat status {};
  ASSERT_EQ(stat(name, &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

namespace {

struct DeviceCase {
  const char* name;
  unsigned minor;  // of the memory devices, major 1
  int status;
  const char* reason;  // after "cannot write DEVICE: "
};

// /dev/null and /dev/full, made again in the test's folder.
const DeviceCase kDevices[] = {
    {"Null", 3, 0, nullptr},
    {"Full", 7, 1, "No space left on device"},
};

class Device : public SampleTest, public ::testing::WithParamInterface<DeviceCase> {};

}  // namespace

TEST_P(Device, IsWrittenIntoAndStaysADevice) {
  const DeviceCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  const std::string device = out / c.name;
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0) << strerror(errno);
  for (const char* format : {"gif", "rgb", "webm"}) {
    const RunResult r = runFlic({"convert", "-q", "-f", format, input("anim.flc"), device});
    EXPECT_EQ(r.status, c.status) << format << ": " << r.err;
    if (c.reason != nullptr) {  // the video writer names its step between the two
      EXPECT_EQ(r.err.rfind("flic: cannot write " + device + ": ", 0), 0u) << format << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << format << ": " << r.err;
    }
    struct stat status {};
    ASSERT_EQ(lstat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << format << ": the device was replaced";
    EXPECT_EQ(status.st_rdev, makedev(1, c.minor));
  }
  EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{c.name}) << "a file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Device, ::testing::ValuesIn(kDevices),
                         [](const auto& p) { return std::string(p.param.name); });

// The names of descriptors, on a pipe: /dev/stdout and /dev/fd/N (what
// bash's >(...) gives) take the bytes a file would.
TEST_F(SampleTest, DescriptorNamesOnAPipeTakeTheBytes) {
  const std::string expected = gifOfAnim(input("anim.flc"), out);
  struct {
    const char* output;
    const char* redirections;
  } const cases[] = {
      {"/dev/stdout", ""},
      {"/dev/fd/5", "5>&1 >/dev/null"},
      {"/proc/self/fd/5", "5>&1 >/dev/null"},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("\"$0\" convert -q -f gif \"$1\" ") + c.output + " " +
                               c.redirections + " | cat";
    const RunResult r = run({"/bin/sh", "-c", script, FLIC_EXE, input("anim.flc")});
    EXPECT_EQ(r.status, 0) << c.output << ": " << r.err;
    EXPECT_TRUE(r.out == expected) << c.output << ": " << r.out.size() << " bytes";
  }
}

// A socket cannot be opened again by its /proc name: /dev/stdout on a
// socket is written through the descriptor itself.
TEST_F(SampleTest, DevStdoutOnASocketTakesTheBytes) {
  const std::string expected = gifOfAnim(input("anim.flc"), out);
  int ends[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const std::string file = input("anim.flc");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);  // the copy loses close-on-exec
    execl(FLIC_EXE, FLIC_EXE, "convert", "-q", "-f", "gif", file.c_str(), "/dev/stdout",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  Drain drain(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(drain.take() == expected);
}

// A descriptor that is not open is refused before the input is opened
// (which could take its number), as is a folder.
TEST_F(SampleTest, DescriptorNotOpenAndFolderAreRefused) {
  ASSERT_EQ(mkdir((out / "sub.gif").c_str(), 0755), 0);
  struct {
    std::string output;
    const char* reason;
  } const cases[] = {{"/dev/fd/987", "Bad file descriptor"}, {out / "sub.gif", "Is a directory"}};
  for (const auto& c : cases) {
    const RunResult r = runFlic({"convert", "-f", "gif", input("anim.flc"), c.output});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "flic: cannot write " + c.output + ": " + c.reason + "\n");
  }
}

// An APNG or MP4 goes back in the file to complete it: a pipe is refused
// before anything is written (and before the FIFO's open would wait).
TEST_F(SampleTest, OutputsThatSeekRefuseAPipe) {
  const std::string fifo = out / "p";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* format : {"apng", "mp4"}) {
    const RunResult r = runFlic({"convert", "-f", format, input("anim.flc"), fifo});
    EXPECT_EQ(r.status, 2) << format;
    EXPECT_NE(
        r.err.find("is completed by going back in the file: it cannot go to " + fifo + ", a pipe"),
        std::string::npos)
        << r.err;
  }
}

// What info and check print is their output: when standard output cannot
// take it the run fails, with the reason.
TEST_F(SampleTest, PrintingIntoAFullDeviceFails) {
  for (const std::string command :
       {"info", "info --json", "check", "check --json", "--help", "--version"}) {
    const bool files = command.front() != '-';
    const std::string script =
        "exec \"$0\" " + command + (files ? " \"$1\" \"$2\" \"$3\"" : "") + " > /dev/full";
    const RunResult r = run({"/bin/sh", "-c", script, FLIC_EXE, input("anim.flc"),
                             input("looped.flc"), input("anim.fli")});
    EXPECT_EQ(r.status, 1) << command << ": " << r.err;
    EXPECT_NE(r.err.find("flic: cannot write standard output: No space left on device"),
              std::string::npos)
        << command << ": " << r.err;
  }
}

// Standard input is probed before it is stored: endless bytes that are
// not FLIC are refused at once (the bound is generous for a loaded
// machine; reading /dev/zero to a full disk took minutes).
TEST_F(SampleTest, EndlessStandardInputThatIsNotFlicStopsAtOnce) {
  const std::vector<std::string> commands[] = {
      {"info", "-"}, {"check", "-"}, {"convert", "-", out / "a.gif"}};
  for (const auto& command : commands) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runFlic(command, "/dev/zero");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20)) << command.front();
    // check reports on stdout, the others on stderr.
    EXPECT_NE((r.err + r.out).find("standard input: not a FLIC file"), std::string::npos)
        << command.front() << ": " << r.err << r.out;
    EXPECT_EQ(r.status, 1) << command.front();
  }
  EXPECT_FALSE(fileExists(out / "a.gif"));
}
