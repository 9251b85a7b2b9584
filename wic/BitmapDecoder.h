// IWICBitmapDecoder for FLIC files. One lock serialises the calls on a
// decoder (they step one reader); the frames and thumbnails it hands out
// hold their own pictures and need none.
#pragma once

#include <wincodec.h>

#include <memory>

#include "wic/ComObject.h"
#include "wic/FlicFrames.h"

class BitmapDecoder final : public ComObject, public IWICBitmapDecoder {
 public:
  BitmapDecoder() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

  HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override;
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions options) override;
  HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override;
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;
  HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;
  HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override;
  HRESULT STDMETHODCALLTYPE GetColorContexts(UINT count, IWICColorContext** contexts,
                                             UINT* actualCount) override;
  HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;
  HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

 private:
  class Locked;

  SRWLOCK lock = SRWLOCK_INIT;
  std::unique_ptr<FlicFrames> frames;  // set once Initialize succeeded
};
