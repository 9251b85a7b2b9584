/*
 * Turns a frame's exact duration into two rounded integers in the constructor, then answers
 * metadata queries from them. GetMetadataByName gives the values and GetEnumerator lists the
 * names, so a new name has to be added to both. Nothing but the reference count changes after
 * construction.
 */
#include "wic/FrameDelayReader.h"

#include <algorithm>
#include <cwchar>

#include "wic/FlicWicIds.h"
#include "wic/NameEnumerator.h"

namespace {

// num / den seconds in units of 1/perSecond, rounded, at most most.
std::uint64_t roundedUnits(const FrameDuration& duration, std::uint64_t perSecond,
                           std::uint64_t most) {
  if (duration.den == 0) return 0;
  // A duration of 5/70 s gives 7.14 hundredths, rounded to 7, and 71.43 milliseconds, rounded to
  // 71.
  const long double units = static_cast<long double>(duration.num) * perSecond / duration.den;
  // The limit keeps the caller's narrowing cast from wrapping: 700 s is 70000 hundredths and is
  // given as 65535.
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(units + 0.5L), most);
}

}  // namespace

FrameDelayReader::FrameDelayReader(FrameDuration shownFor) {
  // The replacement comes out as 2 hundredths and 20 milliseconds.
  if (shownFor.num == 0) shownFor = FrameDuration{1, 50};
  centiseconds = static_cast<std::uint16_t>(roundedUnits(shownFor, 100, UINT16_MAX));
  milliseconds = static_cast<std::uint32_t>(roundedUnits(shownFor, 1000, UINT32_MAX));
}

HRESULT STDMETHODCALLTYPE FrameDelayReader::QueryInterface(REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, IID_IWICMetadataQueryReader)) {
    AddRef();
    *out = static_cast<IWICMetadataQueryReader*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FrameDelayReader::GetContainerFormat(GUID* format) {
  if (format == nullptr) return E_INVALIDARG;
  *format = kFlicContainerFormat;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDelayReader::GetLocation(UINT maxLength, WCHAR* location,
                                                        UINT* actualLength) {
  if (actualLength == nullptr) return E_INVALIDARG;
  constexpr wchar_t kRoot[] = L"/";
  *actualLength = 2;  // with its terminating zero
  // A null buffer asks for the length alone, which is already set.
  if (location == nullptr) return S_OK;
  if (maxLength < 2) return WINCODEC_ERR_INSUFFICIENTBUFFER;
  std::wmemcpy(location, kRoot, 2);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDelayReader::GetMetadataByName(LPCWSTR name, PROPVARIANT* value) {
  if (name == nullptr) return E_INVALIDARG;
  // Whole names are compared, ignoring case: "/GRCTLEXT/delay" matches, "/grctlext" does not.
  const bool isCentiseconds = _wcsicmp(name, kCentisecondsName) == 0;
  if (!isCentiseconds && _wcsicmp(name, kMillisecondsName) != 0)
    return WINCODEC_ERR_PROPERTYNOTFOUND;
  if (value == nullptr) return S_OK;  // asks only whether the name is there
  PropVariantInit(value);
  if (isCentiseconds) {
    value->vt = VT_UI2;
    value->uiVal = centiseconds;
  } else {
    value->vt = VT_UI4;
    value->ulVal = milliseconds;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDelayReader::GetEnumerator(IEnumString** names) {
  if (names == nullptr) return E_INVALIDARG;
  *names = nullptr;
  return comGuarded([&] {
    *names = new NameEnumerator({kCentisecondsName, kMillisecondsName});
    return S_OK;
  });
}
