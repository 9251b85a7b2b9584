// Where the loader finds the reader module, loaded once per process and
// kept for its lifetime (gdk-pixbuf never unloads its loaders either).
#pragma once

#include <string>

class ModuleLoader;

// The path the module is loaded from: $FLIC_PIXBUF_MODULE when set, else
// the installed module (found from the loader's own place), else the one
// in the build tree.
std::string readerModulePath();

// The loaded module; throws HostError when it cannot be loaded. Safe to
// call from several threads.
const ModuleLoader& readerModule();
