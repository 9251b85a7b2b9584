// OutputFile: a write the file size limit refuses (RLIMIT_FSIZE, with
// SIGXFSZ ignored as flic ignores it) fails with its reason, whether it
// shows in the write or only when commit flushes, and leaves the file that
// was there untouched; a file sealed but never published leaves nothing.
#include "tools/writers/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "writers/ToolError.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/flic-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    path = folder + "/out.bin";
    std::ofstream(path, std::ios::binary) << "old";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string folder;
  std::string path;
};

// Sets the file size limit and ignores SIGXFSZ while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before{};
  void (*signalBefore)(int) = SIG_DFL;
};

struct LimitCase {
  const char* name;
  std::size_t bytes;  // written against a limit of 1000
};

// 3000 bytes stay in stdio's buffer until commit flushes them; 100,000
// reach the file during the write.
const LimitCase kLimits[] = {{"SeenAtCommit", 3000}, {"SeenInTheWrite", 100000}};

class OverTheLimit : public OutputFileTest, public ::testing::WithParamInterface<LimitCase> {};

}  // namespace

TEST_P(OverTheLimit, FailsWithTheReasonAndKeepsTheOldFile) {
  const std::vector<char> bytes(GetParam().bytes, 'x');
  std::string message;
  {
    const FileSizeLimit limit(1000);
    try {
      OutputFile output(path);
      output.write(bytes.data(), bytes.size());
      output.commit();
    } catch (const ToolError& error) {
      message = error.what();
    }
  }
  EXPECT_EQ(message, "cannot write " + path + ": File too large");
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.bin"}) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, OverTheLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OutputFileTest, SealedButNotPublishedLeavesNothing) {
  for (const bool parked : {false, true}) {
    {
      OutputFile output(path);
      output.write("new", 3);
      output.seal();
      if (parked) output.park();
    }
    EXPECT_EQ(contents(path), "old") << (parked ? "parked" : "unnamed");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.bin"});
  }
  OutputFile output(path);
  output.write("new", 3);
  output.seal();
  output.park();
  output.publish();
  EXPECT_EQ(contents(path), "new");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.bin"});
}
