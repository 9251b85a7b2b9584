// Ctrl-C during a conversion: flic says "interrupted", leaves no
// temporary file, and ends by the signal (status 130 to the shell); a
// conversion or a batch killed outright leaves none either, and a batch's
// processes end with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "E2eFixtures.h"

TEST_F(SampleTest, CtrlCSaysInterruptedAndLeavesNothing) {
  const std::string errors = out / "stderr.txt";
  const std::string output = out / "outputs";
  ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
  // Far more frames than it can write before the signal comes (past the
  // default limit on the pixels of a run, lifted).
  ChildProcess flic({FLIC_EXE, "convert", "--max-total-pixels", "none", "--max-total-pixels",
                     "none", "--frames", "4000000000", input("anim.flc"), output + "/big.rgb"},
                    {.err = errors});
  ASSERT_EQ(flic.error(), 0);

  // Wait until the output is being written (a file without a name), then
  // interrupt.
  for (int i = 0; i < 500 && !writesInto(flic.pid(), output); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(writesInto(flic.pid(), output)) << "the conversion did not start";
  kill(flic.pid(), SIGINT);
  int status = 0;
  ASSERT_TRUE(flic.waitWithin(30'000, status)) << "flic did not end on SIGINT";

  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(128 + WTERMSIG(status), 130);
  const std::vector<std::uint8_t> said = readFile(errors);
  EXPECT_EQ(std::string(said.begin(), said.end()), "flic: interrupted\n");
  EXPECT_TRUE(listFolder(output).empty()) << "a temporary file was left";
}

// On a terminal (script(1) gives one) the progress bar stands on stderr:
// Ctrl-C ends its line before "interrupted", so the message starts a line.
TEST_F(SampleTest, CtrlCEndsTheProgressLineFirst) {
  if (!fileExists("/usr/bin/script")) GTEST_SKIP() << "script(1) not found";
  const std::string captured = out / "terminal.txt";
  // script(1) runs the command through $SHELL -c, whatever the test was
  // started with: name a shell, and `exec` so that flic replaces it (dash
  // forks for a lone command) and is the process the signal must reach.
  setenv("SHELL", "/bin/sh", 1);
  const std::string command = "exec " + std::string(FLIC_EXE) +
                              " convert --max-total-pixels none --frames 4000000000 " +
                              input("anim.flc") + " " + (out / "big.rgb");
  ChildProcess script({"/usr/bin/script", "-qefc", command, "/dev/null"}, {.out = captured});
  ASSERT_EQ(script.error(), 0);

  // The bar appears after about a second; then flic is interrupted.
  std::string shown;
  pid_t flic = 0;
  for (int i = 0; i < 3000 && (flic == 0 || shown.find(" frames") == std::string::npos); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::uint8_t> bytes = readFile(captured);
    shown.assign(bytes.begin(), bytes.end());
    for (const pid_t pid : script.descendants()) {
      const std::vector<std::uint8_t> name = readFile("/proc/" + std::to_string(pid) + "/comm");
      if (std::string(name.begin(), name.end()) == "flic\n") flic = pid;
    }
  }
  ASSERT_NE(flic, 0) << "flic is not running";
  EXPECT_NE(shown.find(" frames"), std::string::npos) << "no progress bar: " << shown;
  kill(flic, SIGINT);
  int status = 0;
  ASSERT_TRUE(script.waitWithin(30'000, status)) << "flic did not end on SIGINT";
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::vector<std::uint8_t> bytes = readFile(captured);
  shown.assign(bytes.begin(), bytes.end());
  // The terminal shows the bar, its line ended, then the message.
  EXPECT_NE(shown.find(" frames\r\nflic: interrupted\r\n"), std::string::npos) << shown;
  EXPECT_FALSE(fileExists(out / "big.rgb"));
}

// A conversion killed outright (SIGKILL: no handler runs) leaves no
// temporary file: the output is written without a name until it is done.
TEST_F(SampleTest, KilledConversionLeavesNoTemporaryFile) {
  const std::string output = out / "outputs";
  ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
  for (const char* name : {"big.gif", "big.rgb", "frames/%04d.png"}) {
    SCOPED_TRACE(name);
    mkdir((output + "/frames").c_str(), 0755);
    ChildProcess flic({FLIC_EXE, "convert", "--max-total-pixels", "none", "--frames", "4000000000",
                       input("anim.flc"), output + "/" + name},
                      {.out = "/dev/null", .err = "/dev/null"});
    ASSERT_EQ(flic.error(), 0);
    for (int i = 0; i < 1000 && !writesInto(flic.pid(), output); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(writesInto(flic.pid(), output)) << "the conversion did not start";
    // At once: a sequence's frames wait unnamed up to half the descriptor
    // limit (512 where it is 1024), then under hidden names that only a
    // handler removes; within 10 ms a few hundred frames at most are made.
    kill(flic.pid(), SIGKILL);
    int status = 0;
    ASSERT_TRUE(flic.waitWithin(30'000, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(listFolder(output), std::vector<std::string>{"frames"}) << "a file was left";
    EXPECT_TRUE(listFolder(output + "/frames").empty()) << "a frame was left";
  }
}

// The processes of a batch end with it, however it ends: none goes on to
// write an output after flic is gone, and none leaves a temporary file.
class BatchEnd : public SampleTest, public ::testing::WithParamInterface<int> {};

TEST_P(BatchEnd, TakesItsProcessesWithIt) {
  const int signalNumber = GetParam();
  const std::string output = out / "outputs";
  ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
  // Two files at once, each far longer than the test.
  ChildProcess flic(
      {FLIC_EXE, "convert", "-j", "2", "--max-total-pixels", "none", "--frames", "4000000000",
       "--to", "rgb", "--out-dir", output, input("anim.flc"), input("looped.flc")},
      {.out = "/dev/null", .err = "/dev/null"});
  ASSERT_EQ(flic.error(), 0);
  std::vector<pid_t> converting;
  for (int i = 0; i < 1000 && converting.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    converting.clear();
    for (const pid_t pid : flic.descendants())
      if (writesInto(pid, output)) converting.push_back(pid);
  }
  ASSERT_EQ(converting.size(), 2u) << "the conversions did not start";
  kill(flic.pid(), signalNumber);
  int status = 0;
  ASSERT_TRUE(flic.waitWithin(30'000, status));
  // Orphans are reaped by whoever adopts them, perhaps never: a zombie has
  // ended too.
  for (const pid_t pid : converting) {
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
      ended = processEnded(pid);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "process " << pid << " still converts";
    if (!ended) kill(pid, SIGKILL);
  }
  EXPECT_TRUE(listFolder(output).empty()) << "a file was left";
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchEnd, ::testing::Values(SIGKILL, SIGTERM, SIGINT),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });
