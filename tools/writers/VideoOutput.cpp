/*
 * Gets the video writer's factory function from a shared library on first use and calls it for
 * each writer. loadPlugin() keeps the outcome, function or error text, in statics that later calls
 * share.
 */
#include "VideoOutput.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "ToolError.h"
#include "hostlib/ModuleLoader.h"

namespace {

// Loads the plugin once. It is never unloaded: writers it made may live
// until the process ends, and FFmpeg keeps threads and state of its own.
NewVideoWriterFunction loadPlugin() {
  static std::once_flag once;
  static NewVideoWriterFunction function = nullptr;
  static std::string failure;
  // The lambda returns normally on failure too, so call_once counts it as done: a failed load is
  // not retried, and each later call throws the stored text.
  std::call_once(once, [] {
    const std::string path =
        ModuleLoader::findHostFile(kVideoPluginFile, FLIC_INSTALLED_MODULE_DIR);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      failure = "cannot load flic's video writer " + path + ": " +
                (reason != nullptr ? reason : "unknown error");
      return;
    }
    void* symbol = dlsym(handle, kNewVideoWriterName);
    if (symbol == nullptr) {
      failure = path + " is not flic's video writer (" + kNewVideoWriterName + " missing)";
      return;
    }
    static_assert(sizeof function == sizeof symbol, "function and object pointers differ");
    // Copying the bytes avoids a cast from object to function pointer, which C++ supports only
    // conditionally.
    std::memcpy(&function, &symbol, sizeof function);
  });
  if (function == nullptr) throw ToolError(kExitUnreadable, failure);
  return function;
}

}  // namespace

std::unique_ptr<FrameWriter> newVideoWriter(const std::string& path, const OutputSettings& settings,
                                            VideoContainer container) {
  return std::unique_ptr<FrameWriter>(loadPlugin()(path, settings, container));
}
