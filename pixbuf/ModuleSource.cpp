#include "pixbuf/ModuleSource.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "hostlib/HostError.h"
#include "hostlib/ModuleLoader.h"

namespace {

// The folder of the loader's own file, from any address inside it.
std::string loaderFolder() {
  Dl_info found{};
  if (dladdr(reinterpret_cast<void*>(&readerModulePath), &found) == 0 || found.dli_fname == nullptr)
    return {};
  const std::string file = found.dli_fname;
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

std::string readerModulePath() {
  const char* chosen = std::getenv("FLIC_PIXBUF_MODULE");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  const std::string folder = loaderFolder();
  if (!folder.empty()) {
    // Installed: the module lies at a fixed place relative to the loader.
    const std::string installed = folder + "/" + FLIC_MODULE_FROM_LOADER;
    if (access(installed.c_str(), F_OK) == 0) return installed;
  }
  return FLIC_MODULE_BUILD_PATH;
}

const ModuleLoader& readerModule() {
  // A failure is remembered: every later image gets the same message
  // without another dlopen. The module is never unloaded, not even at exit,
  // when animations may still be finalized after static destructors ran.
  static std::once_flag once;
  static ModuleLoader* module = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    try {
      module = new ModuleLoader(readerModulePath());
    } catch (const HostError& error) {
      failure = error.what();
    }
  });
  if (!module) throw HostError(failure);
  return *module;
}
