// Entry point of the Windows module. The module keeps no per-thread state,
// so it asks not to be told about threads; loading needs nothing else.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Under wine this answers FALSE because the C start-up code adds a TLS
    // directory; the module works the same either way.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
