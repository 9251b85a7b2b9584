/*
 * Keeps the first failure of standard output across flushes, so that a later flush that succeeds
 * cannot hide it.
 */
#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>

namespace {
int firstFailure = 0;
}  // namespace

void flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 && firstFailure == 0) firstFailure = errno != 0 ? errno : EIO;
}

int standardOutputFailure() {
  flushStandardOutput();
  if (firstFailure == 0 && std::ferror(stdout) != 0) firstFailure = EIO;
  return firstFailure;
}
