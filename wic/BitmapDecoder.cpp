/*
 * Answers WIC's calls for one FLIC stream. Initialize opens a FlicFrames over the stream and keeps
 * it in frames; the calls for palette, thumbnail, frame count and frames read from it and answer
 * WINCODEC_ERR_NOTINITIALIZED before that. QueryCapability tries the stream with a reader of its
 * own, and only before Initialize has succeeded. Methods that use frames take the lock inside
 * comGuarded, so an exception releases it before becoming an HRESULT.
 */
#include "wic/BitmapDecoder.h"

#include "wic/ComStreamSource.h"
#include "wic/FlicWicIds.h"
#include "wic/FrameDecode.h"
#include "wic/IndexedBitmap.h"

// Holds the lock for a scope, early returns and exceptions included. An SRW lock is not recursive:
// a method that holds it must not call another that takes it, or the thread waits for itself.
class BitmapDecoder::Locked {
 public:
  explicit Locked(SRWLOCK& held) : lock(held) { AcquireSRWLockExclusive(&lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() { ReleaseSRWLockExclusive(&lock); }

 private:
  SRWLOCK& lock;
};

namespace {

Resolution resolutionFor(const AnimationInfo& about) {
  return resolutionOf(about.aspectX, about.aspectY);
}

// Puts the stream back where it stood, whatever the decode read.
class KeptPosition {
 public:
  // The stream is borrowed without AddRef, so this object must not outlive the call it was made
  // in.
  explicit KeptPosition(IStream* at) : stream(at) {
    LARGE_INTEGER none{};
    // A move of 0 from the current place changes nothing and reports the position. If it fails,
    // the destructor leaves the stream where it is.
    known = SUCCEEDED(stream->Seek(none, STREAM_SEEK_CUR, &position));
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;
  ~KeptPosition() {
    if (!known) return;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    stream->Seek(to, STREAM_SEEK_SET, nullptr);
  }

 private:
  IStream* stream;
  ULARGE_INTEGER position{};
  bool known = false;
};

}  // namespace

HRESULT STDMETHODCALLTYPE BitmapDecoder::QueryInterface(REFIID asked, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, IID_IWICBitmapDecoder)) {
    // The caller receives a counted reference. The cast above all matters because ComObject is the
    // first base: the IWICBitmapDecoder part has an address of its own, and a void pointer must
    // carry that one.
    AddRef();
    *out = static_cast<IWICBitmapDecoder*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Opens the stream on trial and grades the outcome: a read failure is returned as an error, an
// unknown format is success with capability 0, another failure still claims some images, and a
// full opening claims them all.
HRESULT STDMETHODCALLTYPE BitmapDecoder::QueryCapability(IStream* stream, DWORD* capability) {
  if (stream == nullptr || capability == nullptr) return E_INVALIDARG;
  *capability = 0;
  return comGuarded([&] {
    const Locked held(lock);
    if (frames) return WINCODEC_ERR_WRONGSTATE;
    // Declared before trial, so it is destroyed after it: the position is restored once the trial
    // reader is gone.
    const KeptPosition kept(stream);
    FlicFrames trial;
    const HRESULT opened = trial.open(stream);
    if (opened == WINCODEC_ERR_STREAMREAD) return opened;
    if (opened == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) return S_OK;  // not ours: no capability
    *capability = WICBitmapDecoderCapabilityCanDecodeSomeImages;
    if (SUCCEEDED(opened)) {
      *capability |= WICBitmapDecoderCapabilityCanDecodeAllImages |
                     WICBitmapDecoderCapabilityCanEnumerateMetadata;
      // Fetched only to learn whether there is a thumbnail; the picture itself is dropped.
      std::shared_ptr<const Picture> stamp;
      if (SUCCEEDED(trial.stamp(stamp)))
        *capability |= WICBitmapDecoderCapabilityCanDecodeThumbnail;
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::Initialize(IStream* stream, WICDecodeOptions options) {
  (void)options;  // the frames are decoded when asked for, whatever the option
  if (stream == nullptr) return E_INVALIDARG;
  return comGuarded([&] {
    const Locked held(lock);
    if (frames) return WINCODEC_ERR_WRONGSTATE;
    // Opened in a local first, so a failed opening leaves frames empty and Initialize can be
    // called again.
    auto opening = std::make_unique<FlicFrames>();
    const HRESULT opened = opening->open(stream);
    if (FAILED(opened)) return opened;
    frames = std::move(opening);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::GetContainerFormat(GUID* format) {
  if (format == nullptr) return E_INVALIDARG;
  *format = kFlicContainerFormat;
  return S_OK;
}

// Takes no lock, as it reads nothing of this object. CoCreateInstance needs COM initialised on the
// calling thread; its failure is returned as it stands.
HRESULT STDMETHODCALLTYPE BitmapDecoder::GetDecoderInfo(IWICBitmapDecoderInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = nullptr;
  // What the registration says, through the caller's own WIC.
  IWICImagingFactory* factory = nullptr;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  IWICComponentInfo* component = nullptr;
  result = factory->CreateComponentInfo(kFlicDecoderClsid, &component);
  factory->Release();
  if (FAILED(result)) return result;
  // A successful query adds a reference of its own for the caller, so component is released
  // whatever the result.
  result = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info));
  component->Release();
  return result;
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::CopyPalette(IWICPalette* palette) {
  if (palette == nullptr) return E_INVALIDARG;
  return comGuarded([&] {
    const Locked held(lock);
    if (!frames) return WINCODEC_ERR_NOTINITIALIZED;
    // A FLIC file has no palette of its own, only each frame's: frame 1's
    // stands for the file.
    std::shared_ptr<const Picture> first;
    // Whatever kept frame 1 from being decoded, the caller hears only that there is no palette.
    if (FAILED(frames->frame(0, first))) return WINCODEC_ERR_PALETTEUNAVAILABLE;
    return copyPicturePalette(*first, palette);
  });
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::GetMetadataQueryReader(IWICMetadataQueryReader** reader) {
  if (reader == nullptr) return E_INVALIDARG;
  *reader = nullptr;
  return WINCODEC_ERR_UNSUPPORTEDOPERATION;  // the delay is each frame's
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::GetPreview(IWICBitmapSource** preview) {
  if (preview == nullptr) return E_INVALIDARG;
  *preview = nullptr;
  return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

// Success with a count of 0 tells the caller that there are no colour contexts, so it need not
// treat the call as failed.
HRESULT STDMETHODCALLTYPE BitmapDecoder::GetColorContexts(UINT count, IWICColorContext** contexts,
                                                          UINT* actualCount) {
  (void)count;
  (void)contexts;
  if (actualCount == nullptr) return E_INVALIDARG;
  *actualCount = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::GetThumbnail(IWICBitmapSource** thumbnail) {
  if (thumbnail == nullptr) return E_INVALIDARG;
  *thumbnail = nullptr;
  return comGuarded([&] {
    const Locked held(lock);
    if (!frames) return WINCODEC_ERR_NOTINITIALIZED;
    std::shared_ptr<const Picture> stamp;
    // A file without a stamp ends here, with the reader's own failure code and the caller's
    // pointer still null.
    if (const HRESULT found = frames->stamp(stamp); FAILED(found)) return found;
    *thumbnail = new StampBitmap(std::move(stamp), resolutionFor(frames->info()));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE BitmapDecoder::GetFrameCount(UINT* count) {
  if (count == nullptr) return E_INVALIDARG;
  *count = 0;
  return comGuarded([&] {
    const Locked held(lock);
    if (!frames) return WINCODEC_ERR_NOTINITIALIZED;
    *count = frames->info().frames;
    return S_OK;
  });
}

// The index counts from 0, so index 0 is the file's frame 1. It is not checked here: frames->frame
// judges it, and its failure is passed on.
HRESULT STDMETHODCALLTYPE BitmapDecoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame) {
  if (frame == nullptr) return E_INVALIDARG;
  *frame = nullptr;
  return comGuarded([&] {
    const Locked held(lock);
    if (!frames) return WINCODEC_ERR_NOTINITIALIZED;
    std::shared_ptr<const Picture> picture;
    if (const HRESULT reached = frames->frame(index, picture); FAILED(reached)) return reached;
    std::shared_ptr<const Picture> stamp;
    // The result is ignored on purpose: the frame is handed out even when no stamp can be had.
    if (index == 0) frames->stamp(stamp);  // the stamp shows frame 1
    const AnimationInfo& about = frames->info();
    *frame =
        new FrameDecode(std::move(picture), resolutionFor(about), about.duration, std::move(stamp));
    return S_OK;
  });
}
