// The module's two exports, by plain name.
#pragma once

#include <cstdint>

class VornFileAnalyzer;

#if defined(_WIN32)
#define VORN_EXPORT
#else
#define VORN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// 0: the service name, 1: the reader name, anything else: null.
VORN_EXPORT const char* moduleIdentify(std::int32_t selector);
// A new analyzer owned by the caller, or null when memory is short.
VORN_EXPORT VornFileAnalyzer* newVornFileAnalyzer();
}
