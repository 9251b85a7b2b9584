// Loads the reader module at run time and finds its two exports by name.
// The module stays loaded while this object lives: every object the module
// made must be released before it goes.
#pragma once

#include <cstdint>
#include <string>

#include "host/VornFileAnalyzer.h"

class ModuleLoader {
 public:
  // Loads the module at path; throws HostError when it cannot be loaded or
  // lacks an export.
  explicit ModuleLoader(const std::string& path);
  using IdentifyFunction = const char* (*)(std::int32_t);
  using NewAnalyzerFunction = VornFileAnalyzer* (*)();
  // A module linked into the host itself (a fuzz harness, say): its two
  // exports, named as path.
  ModuleLoader(IdentifyFunction identifyExport, NewAnalyzerFunction newAnalyzerExport,
               const std::string& path)
      : modulePath(path),
        identifyFunction(identifyExport),
        newAnalyzerFunction(newAnalyzerExport) {}
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // A new analyzer owned by the caller (release it through slot 1), or null.
  VornFileAnalyzer* newAnalyzer() const;
  // The module's identity text for a selector, or null.
  const char* identify(std::int32_t selector) const;
  const std::string& path() const { return modulePath; }

  // Where flic looks when no --module is given: beside the executable,
  // then in ../module relative to it (the build tree's layout), then in
  // installedFolder relative to the executable (where an installed host
  // keeps the module, e.g. "../lib/flic").
  static std::string defaultPath(const std::string& installedFolder);
  // Any file a host keeps beside its module, found the same way (beside
  // the executable is also the answer when it is nowhere).
  static std::string findHostFile(const std::string& file, const std::string& installedFolder);

 private:
  std::string modulePath;
  void* handle = nullptr;
  IdentifyFunction identifyFunction = nullptr;
  NewAnalyzerFunction newAnalyzerFunction = nullptr;
};
