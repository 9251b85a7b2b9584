// Writes the end-to-end sample FLIC files into a folder (made if missing):
//   flic_make_samples OUTDIR
#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "SampleFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flic_make_samples OUTDIR\n");
    return 2;
  }
  mkdir(argv[1], 0755);  // may exist already
  try {
    writeSamples(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flic_make_samples: %s\n", error.what());
    return 1;
  }
  for (const Sample& s : samples()) std::printf("%s/%s\n", argv[1], s.name.c_str());
  return 0;
}
