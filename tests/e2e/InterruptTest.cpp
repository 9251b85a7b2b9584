// Ctrl-C during a conversion: flic says "interrupted", leaves no
// temporary file, and ends by the signal (status 130 to the shell).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "E2eFixtures.h"

TEST_F(SampleTest, CtrlCSaysInterruptedAndLeavesNothing) {
  const std::string errors = out / "stderr.txt";
  const std::string output = out / "outputs";
  ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
  // Far more frames than it can write before the signal comes.
  ChildProcess flic(
      {FLIC_EXE, "convert", "--frames", "4000000000", input("anim.flc"), output + "/big.rgb"},
      {.err = errors});
  ASSERT_EQ(flic.error(), 0);

  // Wait until the output is being written, then interrupt.
  for (int i = 0; i < 500 && listFolder(output).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listFolder(output).empty()) << "the conversion did not start";
  kill(flic.pid(), SIGINT);
  const int status = flic.wait();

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
  const std::string command = std::string(FLIC_EXE) + " convert --frames 4000000000 " +
                              input("anim.flc") + " " + (out / "big.rgb");
  ChildProcess script({"/usr/bin/script", "-qefc", command, "/dev/null"}, {.out = captured});
  ASSERT_EQ(script.error(), 0);

  // The bar appears after about a second; then flic (script's child) is
  // interrupted.
  std::string shown;
  for (int i = 0; i < 1000 && shown.find(" frames") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::uint8_t> bytes = readFile(captured);
    shown.assign(bytes.begin(), bytes.end());
  }
  const std::vector<pid_t> children = script.children();
  ASSERT_EQ(children.size(), 1u) << "flic is not running";
  EXPECT_NE(shown.find(" frames"), std::string::npos) << "no progress bar: " << shown;
  kill(children[0], SIGINT);
  const int status = script.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::vector<std::uint8_t> bytes = readFile(captured);
  shown.assign(bytes.begin(), bytes.end());
  // The terminal shows the bar, its line ended, then the message.
  EXPECT_NE(shown.find(" frames\r\nflic: interrupted\r\n"), std::string::npos) << shown;
  EXPECT_FALSE(fileExists(out / "big.rgb"));
}
