// What messages call an output: its path, or for "-" the words that stand
// for standard output in the sentence.
#pragma once

#include <string>

// "written to NAME": the path, or "standard output" (OutputFile::path()).
inline std::string outputName(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

// "NAME holds the frames before it": the path, or "the output".
inline std::string outputHoldingName(const std::string& path) {
  return path == "-" ? "the output" : path;
}
