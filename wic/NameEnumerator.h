// IEnumString over a fixed list of names, each handed out as a copy the
// caller frees with CoTaskMemFree.
#pragma once

#include <objidl.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

#include "wic/ComObject.h"

// The cursor is the only state that the enumerator's own methods change.
class NameEnumerator final : public ComObject, public IEnumString {
 public:
  NameEnumerator(std::initializer_list<const wchar_t*> listed);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* out, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumString** copy) override;

 private:
  // For Clone: the new object gets its own copy of the list and starts at the given cursor, so it
  // neither depends on the first one's lifetime nor moves with it.
  NameEnumerator(const std::vector<std::wstring>& listed, std::size_t at)
      : names(listed), next(at) {}

  const std::vector<std::wstring> names;
  // Index of the name to hand out next; names.size() when none are left.
  std::atomic<std::size_t> next{0};
};
