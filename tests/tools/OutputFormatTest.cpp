// The format table: every row found by its name and by an output's
// extension, rows that agree with one another, the lists that messages
// and the help make of it, and each maker building the writer of its own
// format (told by the bytes it writes). The video rows' writers come from
// flic-video.so, which flic finds beside itself: the end-to-end tests
// write those.
#include "tools/writers/OutputFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "writers/ToolError.h"

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What formatOfPath says of a path it cannot tell the format of.
std::string refusal(const std::string& path) {
  try {
    formatOfPath(path);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "no refusal";
}

}  // namespace

TEST(OutputFormatTable, EveryRowIsFoundByItsNameAndByAnExtension) {
  for (const OutputFormat& format : outputFormats()) {
    SCOPED_TRACE(format.name);
    EXPECT_EQ(&formatNamed(format.name), &format);
    EXPECT_EQ(&formatNamed(upper(format.name)), &format);
    EXPECT_EQ(&formatOfPath(std::string("a.b/out.") + format.name), &format);
    EXPECT_EQ(&formatOfPath(std::string("out.x.") + upper(format.name)), &format);
  }
  EXPECT_STREQ(formatOfPath("-").name, "rgb");
}

TEST(OutputFormatTable, PathsWithoutAFormatAreRefusedWithEveryExtension) {
  for (const char* path : {"out", "out.", "frames.gif/out", "out.bmp", "out.gif.bak"})
    EXPECT_EQ(refusal(path), std::string("cannot tell the output format of '") + path +
                                 "': use .gif, .png, .apng, .webp, .mp4, .webm or .rgb")
        << path;
}

TEST(OutputFormatTable, RowsAgreeWithOneAnother) {
  std::set<std::string> names;
  const OutputFormat* before = nullptr;
  for (const OutputFormat& format : outputFormats()) {
    SCOPED_TRACE(format.name);
    EXPECT_TRUE(names.insert(format.name).second) << "a second row of the name";
    EXPECT_NE(format.described, nullptr);
    EXPECT_NE(format.make, nullptr);
    // A row told on the line of the one before follows it in the help.
    if (format.help == nullptr) {
      ASSERT_NE(before, nullptr);
      EXPECT_NE(before->help, nullptr);
      EXPECT_EQ(before->timed, format.timed);
    }
    // --crf has a bound and a codec to name in its message.
    EXPECT_EQ(format.takesOption(kTakesCrf), format.largestCrf != 0);
    EXPECT_EQ(format.takesOption(kTakesCrf), format.codec != nullptr);
    if (format.animatedAs != nullptr) {
      const OutputFormat& animated = formatNamed(format.animatedAs);
      EXPECT_TRUE(animated.timed);
      EXPECT_FALSE(animated.sequence);
      EXPECT_TRUE(takesAnimated(animated));
      EXPECT_EQ(&animatedForm(format, true), &animated);
    }
    EXPECT_EQ(&animatedForm(format, false), &format);
    before = &format;
  }
  EXPECT_FALSE(takesAnimated(formatNamed("png")));
  EXPECT_FALSE(takesAnimated(formatNamed("gif")));
}

TEST(OutputFormatTable, ListsKeepTheWordsOfTheMessages) {
  struct Taking {
    FormatOption option;
    const char* list;
  };
  const Taking cases[] = {
      {kTakesQuality, ".webp"},
      {kTakesCrf, ".mp4 and .webm"},
      {kTakesLoop, ".gif, .apng and .webp"},
      {kTakesTransparent, ".gif, .apng and .webp"},
      {kTakesCompression, ".png"},
      {kTakesScale, ".gif, .apng, .webp, .png, .mp4 and .webm"},
  };
  for (const Taking& c : cases) EXPECT_EQ(formatsTaking(c.option), c.list) << c.list;
  EXPECT_EQ(formatsWhere([](const OutputFormat& f) { return f.timed; }),
            ".gif, .apng, .webp, .mp4 and .webm");
  EXPECT_EQ(formatNames("", ", ", " or "), "gif, apng, webp, mp4, webm, png or rgb");
  EXPECT_EQ(formatNames(".", " ", " "), ".gif .apng .webp .mp4 .webm .png .rgb");
}

TEST(OutputFormatTable, HelpLinesNameEveryFormatOnceAtTheirColumn) {
  std::istringstream lines(formatHelpLines());
  std::vector<std::string> labels;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GT(line.size(), 14u) << line;
    ASSERT_NE(line[14], ' ') << "text starts at column 14: " << line;
    const std::string label = line.substr(0, 14);
    if (label != std::string(14, ' ')) {
      ASSERT_EQ(label.rfind("  ", 0), 0u) << line;
      labels.push_back(label.substr(2, label.find_last_not_of(' ') - 1));
    }
  }
  const std::vector<std::string> expected = {"gif", "apng", "webp", "mp4, webm", "png", "rgb"};
  EXPECT_EQ(labels, expected);
}

namespace {

// What each row's writer leaves in its file after two frames of 4 x 2
// (one for a single PNG).
struct Written {
  const char* format;
  std::uint32_t frames;
  std::string starts;           // the file's first bytes
  const char* holds;            // a chunk name it holds, or null
  const char* lacks = nullptr;  // one it must not hold
  std::size_t size = 0;         // the exact size, when the format tells it
  friend std::ostream& operator<<(std::ostream& os, const Written& w) { return os << w.format; }
};

const Written kWritten[] = {
    {.format = "gif", .frames = 2, .starts = "GIF89a", .holds = "NETSCAPE2.0"},
    {.format = "png", .frames = 1, .starts = "\x89PNG\r\n\x1a\n", .holds = "PLTE", .lacks = "acTL"},
    {.format = "apng", .frames = 2, .starts = "\x89PNG\r\n\x1a\n", .holds = "acTL"},
    {.format = "webp", .frames = 2, .starts = "RIFF", .holds = "ANMF"},
    {.format = "rgb",
     .frames = 2,
     .starts = "",
     .holds = nullptr,
     .lacks = nullptr,
     .size = 2 * 4 * 2 * 3},
};

class OutputFormatMaker : public ::testing::TestWithParam<Written> {};

}  // namespace

TEST(OutputFormatTable, EveryRowOutsideThePluginHasAMakerCase) {
  for (const OutputFormat& format : outputFormats()) {
    const bool listed =
        std::any_of(std::begin(kWritten), std::end(kWritten),
                    [&](const Written& w) { return w.format == std::string(format.name); });
    EXPECT_EQ(listed, !format.inVideoPlugin) << format.name;
  }
}

TEST_P(OutputFormatMaker, MakesTheWriterOfItsFormat) {
  const Written& c = GetParam();
  const std::string path = std::filesystem::temp_directory_path() /
                           ("flic-format-" + std::to_string(getpid()) + "." + c.format);
  WriterSettings settings{.path = path};
  settings.output.width = 4;
  settings.output.height = 2;
  settings.output.frame = {1, 10};
  Picture picture;
  picture.width = 4;
  picture.height = 2;
  picture.indices = {0, 1, 2, 3, 3, 2, 1, 0};
  for (std::size_t i = 0; i < picture.palette.size(); ++i)
    picture.palette[i] = static_cast<std::uint8_t>(i * 7);
  {
    const std::unique_ptr<FrameWriter> writer = formatNamed(c.format).make(settings);
    for (std::uint32_t frame = 0; frame < c.frames; ++frame) {
      writer->add(picture);
      picture.indices[frame] = 9;  // the next frame differs
    }
    writer->finish();
  }
  const std::string bytes = contents(path);
  std::filesystem::remove(path);
  EXPECT_EQ(bytes.substr(0, c.starts.size()), c.starts);
  if (c.holds != nullptr) {
    EXPECT_NE(bytes.find(c.holds), std::string::npos) << c.holds;
  }
  if (c.lacks != nullptr) {
    EXPECT_EQ(bytes.find(c.lacks), std::string::npos) << c.lacks;
  }
  if (c.size != 0) {
    EXPECT_EQ(bytes.size(), c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputFormatMaker, ::testing::ValuesIn(kWritten),
                         [](const auto& p) { return std::string(p.param.format); });
