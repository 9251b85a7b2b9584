// What an output's name stands for before anything is written to it: a
// file to make or replace, or something to write into as it is (standard
// output, a device, a pipe, a socket, a descriptor named /dev/fd/N).
#pragma once

#include <sys/types.h>

#include <string>

struct OutputTarget {
  enum class Kind {
    absent,    // nothing there yet: a new file
    regular,   // a file, replaced whole at the end
    folder,    // cannot be written
    stream,    // a device, pipe or socket, or a descriptor's name: written into
    standard,  // "-"
  };
  Kind kind = Kind::absent;
  std::string resolved;  // the name with its symbolic links followed
  dev_t device = 0;      // of what is there (regular, stream)
  ino_t inode = 0;
  // For /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N: N, the
  // descriptor written through (so that a socket or a pipe works too).
  int descriptor = -1;
  // False for a pipe or a socket: what must go back in the file to
  // complete it (APNG, MP4) cannot go there.
  bool seekable = true;
};

// Looks at path without touching it.
OutputTarget inspectTarget(const std::string& path);

// N for a name that stands for this process's descriptor N, else -1.
int namedDescriptor(const std::string& path);

// The file a path names once its symbolic links are followed (the last one
// may point at a file not yet made). Gives up after as many links as the
// system would follow, leaving the path for the write to fail on.
std::string followLinks(std::string path);

// The folder holding path: "." when it has no '/'.
std::string folderOf(const std::string& path);
