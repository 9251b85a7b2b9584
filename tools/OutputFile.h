// An output file that appears only when it is complete: it is written under
// a temporary name beside the final one and renamed on commit. Through a
// symbolic link it replaces the link's target (the link stays); a file it
// replaces keeps its mode, and its owner where the system allows. A file that
// is never committed (a failure, an exception, Ctrl-C) is removed. The name
// "-" stands for standard output, written as it comes.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
 public:
  // Creates the temporary file; throws ToolError (status 1) naming the
  // output when its folder cannot be written.
  explicit OutputFile(const std::string& finalPath);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return file; }
  // The name for messages: the path, or "standard output".
  const std::string& path() const { return finalName; }
  // Flushes, closes and renames to the final name; throws ToolError when a
  // write failed on the way.
  void commit();

  // Removes temporary files when the process is interrupted.
  static void installSignalCleanup();

 private:
  void discard();

  std::string finalName;
  std::string renamedOnto;  // finalName with its links followed
  std::string temporaryName;
  std::FILE* file = nullptr;
  int slot = -1;  // place in the list of files to remove on a signal
  bool toStandardOutput = false;
};
