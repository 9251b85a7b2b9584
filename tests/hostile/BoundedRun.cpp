/*
 * Starts a child with posix_spawn, its input from /dev/null and its output and error sent to
 * files, then polls wait4 until it ends or its time is up. Files rather than pipes mean a child
 * that prints a lot cannot block while the parent only waits. They are read back once the child
 * has been reaped.
 */
#include "BoundedRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "e2e/E2eSupport.h"

extern char** environ;

BoundedRun runBounded(const std::vector<std::string>& command,
                      const std::vector<std::string>& environment, int killAfterSeconds) {
  TempFolder folder;
  const std::string outPath = folder / "out";
  const std::string errPath = folder / "err";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  // The caller's entries go first, so a lookup that stops at the first match prefers them to
  // inherited ones.
  std::vector<std::string> entries = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  std::vector<char*> envp;
  // The pointers refer into entries, which must not change or go away before the spawn.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  BoundedRun result;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  // Takes argv[0] as a path, without a PATH search, and returns the error number instead of
  // setting errno.
  const int error = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // Status keeps its initial -1 here, which no child that ran can give.
  if (error != 0) {
    result.err = std::string("cannot start ") + command[0] + ": " + std::strerror(error);
    return result;
  }
  int status = 0;
  rusage usage{};
  const auto deadline = start + std::chrono::seconds(killAfterSeconds);
  while (wait4(child, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The second wait4 blocks until the killed child is reaped and fills status and usage; the
      // status then becomes 128 + 9 = 137.
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  result.peakKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
  const std::vector<std::uint8_t> out = readFile(outPath);
  const std::vector<std::uint8_t> err = readFile(errPath);
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}
