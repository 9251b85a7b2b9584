// The class object DllGetClassObject hands out: it makes decoders.
#pragma once

#include <unknwn.h>

#include "wic/ComObject.h"

// Makes a new BitmapDecoder for each successful CreateInstance and counts server locks in
// server_count; its own life follows ComObject's reference count, which starts at 1 for its
// creator.
class ClassFactory final : public ComObject, public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID asked, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};
