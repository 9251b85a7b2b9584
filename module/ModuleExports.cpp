/*
 * Serves the identity texts by number and creates analyzers on the heap.
 */
#include "module/ModuleExports.h"

#include <new>

#include "module/FlicFileAnalyzer.h"
#include "module/ModuleIdentity.h"

extern "C" const char* moduleIdentify(std::int32_t selector) {
  switch (selector) {
    case 0:
      return moduleText::kService;
    case 1:
      return moduleText::kReader;
    default:
      return nullptr;
  }
}

// Default construction leaves bufferSource null, so newReader uses ByteAllocator::system().
extern "C" VornFileAnalyzer* newVornFileAnalyzer() { return new (std::nothrow) FlicFileAnalyzer(); }
