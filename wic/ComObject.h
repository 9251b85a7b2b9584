// What every COM object of the codec shares: a thread-safe reference count,
// and the count of live objects and server locks that DllCanUnloadNow
// answers from. Each entry point runs its body through comGuarded, so that
// no exception crosses into the caller.
#pragma once

#include <windows.h>

#include <atomic>
#include <new>

namespace server_count {
inline std::atomic<long> liveObjects{0};
inline std::atomic<long> locks{0};
inline bool canUnload() { return liveObjects.load() == 0 && locks.load() == 0; }
}  // namespace server_count

class ComObject {
 public:
  ComObject() { ++server_count::liveObjects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { --server_count::liveObjects; }

 protected:
  ULONG addReference() { return ++references; }
  ULONG releaseReference() {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references{1};  // the creator's
};

// The body's HRESULT, or the failure an exception stands for.
template <typename Body>
HRESULT comGuarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Answers *out = object (AddRef'd) for IUnknown and each interface listed.
template <typename Interface>
bool offers(REFIID asked, Interface* object, void** out) {
  if (!IsEqualIID(asked, __uuidof(Interface))) return false;
  object->AddRef();
  *out = object;
  return true;
}
