// Ctrl-C during a conversion: flic says "interrupted", leaves no
// temporary file, and ends by the signal (status 130 to the shell).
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
  ChildProcess flic({FLIC_EXE, "convert", "--max-total-pixels", "none", "--frames", "4000000000",
                     input("anim.flc"), output + "/big.rgb"},
                    {.err = errors});
  ASSERT_EQ(flic.error(), 0);

  // Wait until the output is being written, then interrupt.
  for (int i = 0; i < 500 && listFolder(output).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listFolder(output).empty()) << "the conversion did not start";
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
