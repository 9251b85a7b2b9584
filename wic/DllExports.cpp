// The in-process server's exports: the class object, whether the DLL may
// go, and its registration.
#include <windows.h>

#include <vector>

#include "wic/ClassFactory.h"
#include "wic/FlicWicIds.h"
#include "wic/Registration.h"

namespace {
HMODULE thisModule = nullptr;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    // Kept for DllRegisterServer, which must write this DLL's own path: a null module would make
    // GetModuleFileNameW give the path of the host program, such as regsvr32.exe.
    thisModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID wanted, REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(wanted, kFlicDecoderClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return comGuarded([&] {
    auto* factory = new ClassFactory;
    const HRESULT result = factory->QueryInterface(asked, out);
    // Drops the creator's reference. After a successful QueryInterface the caller's reference
    // keeps the factory alive; after a refused one this Release frees it.
    factory->Release();
    return result;
  });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return server_count::canUnload() ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return comGuarded([] {
    // The path as long as Windows allows, not MAX_PATH.
    std::vector<wchar_t> path(32768);
    const DWORD length =
        GetModuleFileNameW(thisModule, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer's size means the path was cut short, and a cut path must not be
    // registered. 0 means that the call failed outright.
    if (length == 0 || length >= path.size()) return HRESULT_FROM_WIN32(GetLastError());
    return registerCodec(std::wstring(path.data(), length));
  });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return comGuarded([] { return unregisterCodec(); });
}
