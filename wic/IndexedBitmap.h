// IWICBitmapSource over one decoded picture, 8 bits per pixel indexed: the
// part that a frame and the postage stamp (the thumbnail) share. The
// picture is the object's own (shared with the decoder's cache, never
// changed), so its calls need no lock.
#pragma once

#include <wincodec.h>

#include <memory>
#include <utility>

#include "hostlib/Picture.h"
#include "wic/ComObject.h"
#include "wic/PictureCopy.h"
#include "wic/Resolution.h"

template <typename Interface>
class IndexedBitmap : public ComObject, public Interface {
 public:
  IndexedBitmap(std::shared_ptr<const Picture> shown, Resolution at)
      : picture(std::move(shown)), resolution(at) {}

  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

  HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = picture->width;
    *height = picture->height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormat8bppIndexed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override {
    if (dpiX == nullptr || dpiY == nullptr) return E_INVALIDARG;
    *dpiX = resolution.dpiX;
    *dpiY = resolution.dpiY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override {
    return comGuarded([&] { return copyPicturePalette(*picture, palette); });
  }
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize,
                                       BYTE* buffer) override {
    return copyPicturePixels(*picture, rect, stride, bufferSize, buffer);
  }

 protected:
  // IUnknown and IWICBitmapSource; a subclass adds its own interface.
  bool offersSource(REFIID asked, void** out) {
    IWICBitmapSource* source = this;
    if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, IID_IWICBitmapSource)) {
      source->AddRef();
      *out = source;
      return true;
    }
    return false;
  }

  const std::shared_ptr<const Picture> picture;
  const Resolution resolution;
};

// The postage stamp as a thumbnail: a bitmap source and nothing more.
class StampBitmap final : public IndexedBitmap<IWICBitmapSource> {
 public:
  using IndexedBitmap::IndexedBitmap;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return offersSource(asked, out) ? S_OK : E_NOINTERFACE;
  }
};
