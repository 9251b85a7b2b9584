// flic in a pipe: "-" as FILE reads standard input, "-" as OUT writes to
// standard output in the format --format (or -f) names, byte for byte what
// the same conversion writes to a file.
#include <gtest/gtest.h>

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
