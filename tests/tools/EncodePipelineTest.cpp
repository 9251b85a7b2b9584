// The encode pipeline: results are written in the order of submission
// whatever the jobs take, no more than maxPending jobs are out at once, and
// a failing job ends the output at its place.
#include "tools/writers/EncodePipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Jobs of uneven length, so that later jobs often finish first.
void pause(int job) { std::this_thread::sleep_for(std::chrono::microseconds((job * 7919) % 700)); }

class EncodePipelineTest : public ::testing::TestWithParam<unsigned> {};

}  // namespace

TEST_P(EncodePipelineTest, WritesInSubmissionOrder) {
  std::vector<int> written;
  EncodePipeline<int> pipeline([&written](int& value) { written.push_back(value); }, GetParam());
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) {
    pipeline.submit([i] {
      pause(i);
      return i;
    });
    expected.push_back(i);
  }
  pipeline.finish();
  EXPECT_EQ(written, expected);
}

TEST_P(EncodePipelineTest, NoMoreThanMaxPendingJobsOut) {
  constexpr std::size_t kMaxPending = 3;
  std::size_t written = 0;
  EncodePipeline<int> pipeline([&written](int&) { ++written; }, GetParam(), kMaxPending);
  for (int i = 0; i < 60; ++i) {
    pipeline.submit([i] {
      pause(i);
      return i;
    });
    EXPECT_LT(static_cast<std::size_t>(i + 1) - written, kMaxPending) << "after job " << i;
  }
  pipeline.finish();
  EXPECT_EQ(written, 60u);
}

TEST_P(EncodePipelineTest, FailingJobEndsTheOutputAtItsPlace) {
  std::vector<int> written;
  EncodePipeline<int> pipeline([&written](int& value) { written.push_back(value); }, GetParam());
  bool thrown = false;
  try {
    for (int i = 0; i < 40; ++i)
      pipeline.submit([i]() -> int {
        pause(40 - i);
        if (i == 5) throw std::runtime_error("job 5");
        return i;
      });
    pipeline.finish();
  } catch (const std::runtime_error& e) {
    thrown = true;
    EXPECT_STREQ(e.what(), "job 5");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3, 4}));
}

// 0: every job inline on the calling thread.
INSTANTIATE_TEST_SUITE_P(Threads, EncodePipelineTest, ::testing::Values(0u, 1u, 4u, 9u));
