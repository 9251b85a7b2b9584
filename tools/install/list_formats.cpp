// flic_list_formats: the names of flic's output formats, one a line, from
// the format table; the build writes them into the bash completion.
#include <cstdio>

#include "writers/OutputFormat.h"

int main() {
  for (const OutputFormat& format : outputFormats())
    if (std::printf("%s\n", format.name) < 0) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
