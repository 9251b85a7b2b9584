// Ctrl-C during a conversion: flic says "interrupted", leaves no
// temporary file, and ends by the signal (status 130 to the shell).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "E2eFixtures.h"

extern char** environ;

TEST_F(SampleTest, CtrlCSaysInterruptedAndLeavesNothing) {
  const std::string errors = out / "stderr.txt";
  const std::string output = out / "outputs";
  ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
  // Far more frames than it can write before the signal comes.
  std::vector<std::string> words{FLIC_EXE,     "convert",         "--frames",
                                 "4000000000", input("anim.flc"), output + "/big.rgb"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT, 0644);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the output is being written, then interrupt.
  for (int i = 0; i < 500 && listFolder(output).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listFolder(output).empty()) << "the conversion did not start";
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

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
  std::vector<std::string> words{"/usr/bin/script", "-qefc", command, "/dev/null"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, captured.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t script = 0;
  ASSERT_EQ(posix_spawn(&script, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The bar appears after about a second; then flic (script's child) is
  // interrupted.
  std::string shown;
  for (int i = 0; i < 1000 && shown.find(" frames") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::uint8_t> bytes = readFile(captured);
    shown.assign(bytes.begin(), bytes.end());
  }
  const std::vector<std::uint8_t> children =
      readFile("/proc/" + std::to_string(script) + "/task/" + std::to_string(script) + "/children");
  const pid_t flic = std::atoi(std::string(children.begin(), children.end()).c_str());
  ASSERT_GT(flic, 0) << "flic is not running";
  EXPECT_NE(shown.find(" frames"), std::string::npos) << "no progress bar: " << shown;
  kill(flic, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(script, &status, 0), script);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::vector<std::uint8_t> bytes = readFile(captured);
  shown.assign(bytes.begin(), bytes.end());
  // The terminal shows the bar, its line ended, then the message.
  EXPECT_NE(shown.find(" frames\r\nflic: interrupted\r\n"), std::string::npos) << shown;
  EXPECT_FALSE(fileExists(out / "big.rgb"));
}
