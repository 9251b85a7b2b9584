// CLI11, included with the one warning its inlined string splitting trips
// under -O2 (GCC's flow-based null-dereference check, a false alarm).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop
