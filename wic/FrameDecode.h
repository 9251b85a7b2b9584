// IWICBitmapFrameDecode for one frame of a FLIC file: its picture, the
// resolution from the file's aspect, the frame delay through a metadata
// query reader, and (for frame 1 only) the postage stamp as its thumbnail.
#pragma once

#include <wincodec.h>

#include <memory>

#include "hostlib/FrameDuration.h"
#include "wic/IndexedBitmap.h"

class FrameDecode final : public IndexedBitmap<IWICBitmapFrameDecode> {
 public:
  // stamp may be null (no thumbnail).
  FrameDecode(std::shared_ptr<const Picture> shown, Resolution at, FrameDuration shownFor,
              std::shared_ptr<const Picture> stamp);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override;

  HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;
  HRESULT STDMETHODCALLTYPE GetColorContexts(UINT count, IWICColorContext** contexts,
                                             UINT* actualCount) override;
  HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;

 private:
  const FrameDuration duration;
  const std::shared_ptr<const Picture> stampPicture;
};
