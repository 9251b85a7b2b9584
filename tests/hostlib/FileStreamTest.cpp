// The file stream reads ahead in blocks: reads that start or end anywhere,
// cross a block's end, span several blocks, go back, or run past the end
// of the file deliver exactly the file's bytes; a read past the end costs
// no read of the file.
#include "hostlib/FileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kMiB = 1 << 20;

struct Step {
  std::uint32_t seekTo;
  std::uint32_t count;
};

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = std::filesystem::temp_directory_path() /
           ("flic-filestream-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    bytes.resize(3 * kMiB + 123);
    std::uint32_t x = 14;
    for (auto& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove(path); }

  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// The bytes this process has read from files so far: Linux counts every
// read and pread in rchar.
std::uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  throw std::runtime_error("no rchar in /proc/self/io");
}

}  // namespace

TEST_F(FileStreamTest, ReadsDeliverTheFileBytesWhereverTheyFall) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const Step steps[] = {
      {0, 128},             // the header
      {128, 640},           // on from there
      {kMiB - 5, 10},       // across the end of the first block
      {100, 2 * kMiB + 7},  // several blocks in one read
      {50, 100},            // back into a block read before
      {3 * kMiB - 1, 2},    // across the second block's end
      {size - 10, 100},     // past the end: the last 10 bytes
      {size + 5000, 10},    // beyond the end: nothing
      {kMiB, kMiB},         // exactly one block, after the end was met
  };
  FileStream stream(path.string());
  ASSERT_EQ(stream.open(0), 1);
  ASSERT_EQ(stream.beginAccess(), 1);
  for (const Step& step : steps) {
    stream.seek(step.seekTo, 0);
    std::vector<std::uint8_t> got(step.count, 0);
    const std::uint32_t delivered = stream.read(got.data(), step.count);
    const std::uint32_t expected =
        step.seekTo >= size ? 0 : std::min(step.count, size - step.seekTo);
    ASSERT_EQ(delivered, expected) << "at " << step.seekTo;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + delivered, bytes.begin() + step.seekTo))
        << "at " << step.seekTo;
  }
  stream.endAccess();
  EXPECT_EQ(stream.readError(), "");
}

TEST_F(FileStreamTest, ConsecutiveReadsFollowOn) {
  FileStream stream(path.string());
  ASSERT_EQ(stream.open(0), 1);
  stream.beginAccess();
  std::vector<std::uint8_t> whole;
  std::vector<std::uint8_t> piece(4093);  // rows that never line up with a block
  for (std::uint32_t got; (got = stream.read(piece.data(), 4093)) != 0;)
    whole.insert(whole.end(), piece.begin(), piece.begin() + got);
  EXPECT_TRUE(whole == bytes);
}

TEST_F(FileStreamTest, AReadPastTheEndKeepsTheBlockHeld) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (const std::uint32_t pastEnd : {size, size + 5000}) {
    SCOPED_TRACE("a read at " + std::to_string(pastEnd));
    FileStream stream(path.string());
    ASSERT_EQ(stream.open(0), 1);
    std::vector<std::uint8_t> got(128);
    ASSERT_EQ(stream.read(got.data(), 128), 128u);  // the first block is held
    const std::uint64_t before = bytesReadSoFar();
    stream.seek(pastEnd, 0);
    EXPECT_EQ(stream.read(got.data(), 128), 0u);
    stream.seek(0, 0);
    ASSERT_EQ(stream.read(got.data(), 128), 128u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    // Reading /proc/self/io itself counts a few hundred bytes; reading the
    // block again would count 1 MiB.
    EXPECT_LT(bytesReadSoFar() - before, kMiB);
  }
}
