// What the host library throws when a file or the reader module cannot be
// opened at all (FileStream, ModuleLoader): the words, naming the file or
// the module. Each host decides what it means to it (flic: status 1).
#pragma once

#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};
