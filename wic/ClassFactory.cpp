/*
 * Makes decoders for COM and keeps the server lock count, turning exceptions during creation into
 * HRESULTs.
 */
#include "wic/ClassFactory.h"

#include "wic/BitmapDecoder.h"

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, IID_IClassFactory)) {
    AddRef();
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return comGuarded([&] {
    auto* decoder = new BitmapDecoder;
    const HRESULT result = decoder->QueryInterface(asked, out);
    // The count goes from 1 at creation to 2 after a successful query and back to 1; after a
    // refused interface it falls to 0 and the decoder deletes itself.
    decoder->Release();  // the creator's reference: the caller's, if any, remains
    return result;
  });
}

// While the count is above 0, canUnload answers false.
HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++server_count::locks;
  else if (server_count::locks.load() > 0)
    --server_count::locks;
  return S_OK;
}
