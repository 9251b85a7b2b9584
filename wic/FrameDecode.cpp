/*
 * Answers WIC's questions about one decoded frame. Size, pixels and palette come from the
 * IndexedBitmap base, while the delay and the thumbnail are wrapped in a new COM object on each
 * request. Output pointers are cleared before the work starts, so a refused call leaves null in
 * them.
 */
#include "wic/FrameDecode.h"

#include "wic/FrameDelayReader.h"

FrameDecode::FrameDecode(std::shared_ptr<const Picture> shown, Resolution at,
                         FrameDuration shownFor, std::shared_ptr<const Picture> stamp)
    : IndexedBitmap(std::move(shown), at), duration(shownFor), stampPicture(std::move(stamp)) {}

HRESULT STDMETHODCALLTYPE FrameDecode::QueryInterface(REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The base answers IUnknown through its IWICBitmapSource pointer, so the object shows one
  // identity however it is asked.
  if (offersSource(asked, out) || offers<IWICBitmapFrameDecode>(asked, this, out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FrameDecode::GetMetadataQueryReader(IWICMetadataQueryReader** reader) {
  if (reader == nullptr) return E_INVALIDARG;
  *reader = nullptr;
  return comGuarded([&] {
    *reader = new FrameDelayReader(duration);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE FrameDecode::GetColorContexts(UINT count, IWICColorContext** contexts,
                                                        UINT* actualCount) {
  (void)count;
  (void)contexts;
  if (actualCount == nullptr) return E_INVALIDARG;
  *actualCount = 0;  // the palette's colours are plain device RGB
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameDecode::GetThumbnail(IWICBitmapSource** thumbnail) {
  if (thumbnail == nullptr) return E_INVALIDARG;
  *thumbnail = nullptr;
  if (!stampPicture) return WINCODEC_ERR_CODECNOTHUMBNAIL;
  // The thumbnail shares ownership of the stamp's picture, so it may outlive this frame.
  return comGuarded([&] {
    *thumbnail = new StampBitmap(stampPicture, resolution);
    return S_OK;
  });
}
