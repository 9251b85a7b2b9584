// Calling convention and cell types shared by the host and the module.
//
// The host calls every operation through its place in a table of virtual
// operations, with the member-call convention of a 32-bit Windows compiler:
// `this` in ECX, arguments on the stack, popped by the callee. g++ for
// i686-w64-mingw32 uses that convention for members already; the macro makes
// it explicit there and expands to nothing on every other target.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define VORN_CALL __attribute__((thiscall))
#else
#define VORN_CALL
#endif

// Classes whose tables cross the module boundary keep default visibility:
// g++ may otherwise assume it sees every subclass and devirtualise calls on
// objects that the host made.
#if defined(_WIN32)
#define VORN_INTERFACE
#else
#define VORN_INTERFACE __attribute__((visibility("default")))
#endif

// The result cell of getAttribute. The host is 32-bit and some answers are
// addresses, so on a 64-bit build the cell has to be pointer-wide; on i686 it
// is exactly the host's 32-bit cell.
using VornCell = std::uintptr_t;
static_assert(sizeof(void*) != 4 || sizeof(VornCell) == 4, "the host's cell is 32 bits");

// The two-word record of reader slot 16. The host's compiler returns records
// through a hidden pointer, so the slot takes that pointer and returns it.
struct VornPair {
  std::uint32_t first;
  std::uint32_t second;
};
