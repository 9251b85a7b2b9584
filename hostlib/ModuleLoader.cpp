/*
 * Finds a shared library on disk, loads it and resolves the two functions that newAnalyzer and
 * identify call through. The search builds its candidates from the running executable's folder.
 * Loading either leaves both function pointers set or throws, so the two calls need no null test
 * of their own.
 */
#include "hostlib/ModuleLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "hostlib/HostError.h"

namespace {

constexpr char kModuleFile[] = "dovezuzada70.so";

std::string executableDirectory() {
  char buffer[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the length it returns.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // /usr/bin/flic gives /usr/bin; /flic gives an empty string, which still makes a path from the
  // root once findHostFile adds its slash.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// dlsym answers an object pointer; the exports are functions.
template <typename Function>
Function findFunction(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol, "function and object pointers differ");
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

std::string ModuleLoader::defaultPath(const std::string& installedFolder) {
  return findHostFile(kModuleFile, installedFolder);
}

std::string ModuleLoader::findHostFile(const std::string& file,
                                       const std::string& installedFolder) {
  const std::string directory = executableDirectory();
  const std::string beside = directory + "/" + file;
  const std::string buildTree = directory + "/../module/" + file;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  if (access(buildTree.c_str(), F_OK) == 0) return buildTree;
  if (!installedFolder.empty()) {
    const std::string installed = directory + "/" + installedFolder + "/" + file;
    if (access(installed.c_str(), F_OK) == 0) return installed;
  }
  // Found nowhere: the path is returned all the same, so that loading it fails with a message
  // naming it.
  return beside;
}

ModuleLoader::ModuleLoader(const std::string& path) : modulePath(path) {
  // dlopen searches the library path for a name without a slash; a module
  // named on the command line is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
  // the module's symbols from libraries loaded afterwards.
  handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw HostError("cannot load the reader module " + path + ": " +
                    (reason != nullptr ? reason : "unknown error"));
  }
  identifyFunction = findFunction<IdentifyFunction>(handle, "moduleIdentify");
  newAnalyzerFunction = findFunction<NewAnalyzerFunction>(handle, "newVornFileAnalyzer");
  if (identifyFunction == nullptr || newAnalyzerFunction == nullptr) {
    // The destructor does not run when this constructor throws, so the library is released here.
    dlclose(handle);
    handle = nullptr;
    throw HostError(path +
                    " is not a reader module (moduleIdentify or newVornFileAnalyzer missing)");
  }
}

ModuleLoader::~ModuleLoader() {
  // The handle is null when the exports were passed in directly, as nothing was loaded.
  if (handle != nullptr) dlclose(handle);
}

VornFileAnalyzer* ModuleLoader::newAnalyzer() const { return newAnalyzerFunction(); }

const char* ModuleLoader::identify(std::int32_t selector) const {
  return identifyFunction(selector);
}
