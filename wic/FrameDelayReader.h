// The frame delay as WIC metadata. Two names, at the root of the frame's
// query reader:
//   /grctlext/Delay  VT_UI2, hundredths of a second (where animated-GIF
//                    players look for a frame's delay)
//   /Delay           VT_UI4, milliseconds
// both rounded from the exact duration (FLI files count 1/70 s). A FLIC
// file has one delay for all its frames. A delay of 0 ("as fast as the
// player can") is given as 1/50 s, as flic's timed outputs show it: the
// shortest a GIF player honours. Other names answer
// WINCODEC_ERR_PROPERTYNOTFOUND.
#pragma once

#include <wincodec.h>

#include <cstdint>

#include "hostlib/FrameDuration.h"
#include "wic/ComObject.h"

class FrameDelayReader final : public ComObject, public IWICMetadataQueryReader {
 public:
  explicit FrameDelayReader(FrameDuration shownFor);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

  HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetLocation(UINT maxLength, WCHAR* location,
                                        UINT* actualLength) override;
  HRESULT STDMETHODCALLTYPE GetMetadataByName(LPCWSTR name, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetEnumerator(IEnumString** names) override;

  static constexpr const wchar_t* kCentisecondsName = L"/grctlext/Delay";
  static constexpr const wchar_t* kMillisecondsName = L"/Delay";

 private:
  std::uint16_t centiseconds = 0;
  std::uint32_t milliseconds = 0;
};
