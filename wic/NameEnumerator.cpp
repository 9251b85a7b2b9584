/*
 * Walks a fixed list of names with one cursor, next, that Next and Skip move forward and Reset
 * puts back to 0. The cursor stays between 0 and the size of the list, where the size means that
 * no names are left. Clone copies both the list and the cursor.
 */
#include "wic/NameEnumerator.h"

#include <cwchar>

NameEnumerator::NameEnumerator(std::initializer_list<const wchar_t*> listed)
    : names(listed.begin(), listed.end()) {}

HRESULT STDMETHODCALLTYPE NameEnumerator::QueryInterface(REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, IID_IEnumString)) {
    AddRef();
    *out = static_cast<IEnumString*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE NameEnumerator::Next(ULONG count, LPOLESTR* out, ULONG* fetched) {
  if (out == nullptr) return E_INVALIDARG;
  // Without a count to fill in, only one name may be asked for.
  if (fetched == nullptr && count != 1) return E_INVALIDARG;
  ULONG given = 0;
  while (given < count && next < names.size()) {
    const std::wstring& name = names[next];
    const std::size_t bytes = (name.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) {
      // A failed call hands out nothing, so the copies made so far are freed here.
      for (ULONG i = 0; i < given; ++i) CoTaskMemFree(out[i]);
      if (fetched != nullptr) *fetched = 0;
      return E_OUTOFMEMORY;
    }
    std::wmemcpy(copy, name.c_str(), name.size() + 1);
    out[given++] = copy;
    ++next;
  }
  if (fetched != nullptr) *fetched = given;
  // With one name left, Next(5) gives that name, sets fetched to 1 and returns S_FALSE.
  return given == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE NameEnumerator::Skip(ULONG count) {
  const std::size_t left = names.size() - next;
  // Comparing with what is left avoids a sum that a huge count could wrap.
  if (count > left) {
    next = names.size();
    return S_FALSE;
  }
  next += count;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE NameEnumerator::Reset() {
  next = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE NameEnumerator::Clone(IEnumString** copy) {
  if (copy == nullptr) return E_INVALIDARG;
  *copy = nullptr;
  return comGuarded([&] {
    *copy = new NameEnumerator(names, next);
    return S_OK;
  });
}
