// The codec's COM contract, with the DLL loaded by hand and its class
// object taken from DllGetClassObject (no registration): reference counts
// and DllCanUnloadNow, QueryInterface, every bad argument's HRESULT, frames
// reached in any order, cut files, and the hostile inputs kept from
// fuzzing, none of which may fault.
//
//   wic_contract_test FLICWIC.DLL REGRESSIONS_DIR
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "WicTestSupport.h"
#include "support/FlicBuilder.h"
#include "wic/FlicWicIds.h"

using namespace wic_test;

namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

// main fills both pointers before the first group runs and stops if either export is absent, so
// the tests call through them without a null check.
GetClassObject getClassObject = nullptr;
CanUnloadNow canUnloadNow = nullptr;
IWICImagingFactory* factory = nullptr;  // WIC's own, for palettes and streams

// ---- files ------------------------------------------------------------------

Bytes greyPalette() {
  Bytes colours;
  colours.u16(1).u8(0).u8(0);  // one packet: skip 0, 256 colours
  // The three channels run differently, so a swapped channel or a shifted entry shows. Entry 10 is
  // (10, 245, 5), the colour decoderCalls looks for as 0xFF0AF505.
  for (std::uint32_t i = 0; i < 256; ++i) colours.rgb(i, 255 - i, i / 2);
  return colours;
}

// Frame n (from 1) of the test animation: every pixel a value of its own.
std::vector<std::uint8_t> framePixels(std::uint32_t n, std::uint32_t width, std::uint32_t height) {
  // The seed n * 40 is what tells frames apart: 40 for frame 1, 80 for frame 2. Even taken modulo
  // 256 it repeats only after 32 frames, and the longest animation here has 24.
  return sequence(std::size_t{width} * height, n * 40);
}

// Width and height differ, so swapping them shows. The rectangles, strides and buffer sizes in
// frameCalls are literals worked out for 12 by 5 (60 pixels) and have to change along with these.
constexpr std::uint16_t kWidth = 12;
constexpr std::uint16_t kHeight = 5;
constexpr std::uint16_t kFrames = 4;
// Smaller than the frame both ways, so a thumbnail made from the frame itself would fail the size
// check in decoderCalls.
constexpr std::uint16_t kStampWidth = 6;
constexpr std::uint16_t kStampHeight = 3;

// Callers name just the fields that differ from the defaults. Designated initialisers must follow
// declaration order, so moving a field here breaks calls such as the one in readsPerFrame.
struct Shape {
  bool withStamp = true;
  std::uint16_t frames = kFrames;
  std::uint16_t width = kWidth;
  std::uint16_t height = kHeight;
};

// An FLC file of whole frames (each a copy chunk), a postage stamp in
// frame 1, aspect 6:5, 40 ms a frame.
std::vector<std::uint8_t> animation(const Shape& shape = {}) {
  const bool withStamp = shape.withStamp;
  std::vector<Bytes> frames;
  for (std::uint32_t n = 1; n <= shape.frames; ++n) {
    std::vector<Bytes> chunks;
    // The colours and the stamp go into frame 1 alone. Later frames hold a single pixel chunk and
    // rely on the palette set here, so a decoder has to carry it forward.
    if (n == 1) {
      chunks.push_back(chunk(COLOR_256, greyPalette()));
      if (withStamp) {
        // Height comes before width. The picture is a chunk nested inside the stamp, and its size
        // field counts its own 6-byte header (a 32-bit size and a 16-bit type) as well as the
        // pixels: 6 + 18 = 24.
        Bytes stamp = Bytes()
                          .u16(kStampHeight)
                          .u16(kStampWidth)
                          .u16(0)
                          .u32(6 + kStampWidth * kStampHeight)
                          .u16(FPS_COPY)
                          .append(sequence(kStampWidth * kStampHeight, 7));
        chunks.push_back(chunk(PSTAMP, stamp));
      }
    }
    // A copy chunk replaces the whole picture, so the expected pixels of frame n are
    // framePixels(n) whatever came before it.
    chunks.push_back(chunk(FLI_COPY, framePixels(n, shape.width, shape.height)));
    frames.push_back(frame(chunks));
  }
  return flicFile({.frames = shape.frames,
                   .width = shape.width,
                   .height = shape.height,
                   .speed = 40,
                   .aspectX = 6,
                   .aspectY = 5},
                  frames);
}

// Where frame n (from 1) of animation() starts.
std::size_t frameStart(const std::vector<std::uint8_t>& file, std::uint32_t n) {
  // The file header takes 128 bytes, and each frame begins with its own length as a little-endian
  // 32-bit number that includes the frame's header, so adding it lands on the next frame. For n =
  // 1 the loop does not run and the answer is 128. The reads are unchecked: the file must hold
  // every frame before n whole.
  std::size_t at = 128;
  for (std::uint32_t i = 1; i < n; ++i)
    at += std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
          std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
  return at;
}

// ---- COM helpers ----------------------------------------------------------------

ULONG referencesOf(IUnknown* object) {
  // Release answers the count after the probe's own reference is gone, which is the count before
  // the call. It means something only while no other thread is taking or dropping references.
  object->AddRef();
  return object->Release();
}

// A stream over a copy of bytes, from WIC.
bool streamOver(const std::vector<std::uint8_t>& bytes, Held<IStream>& out) {
  // CreateStreamOnHGlobal copies nothing: the stream owns its own memory.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (memory == nullptr) return false;
  void* at = GlobalLock(memory);
  // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  // The lock is undone before the block changes hands; from then on the stream does its own
  // locking.
  GlobalUnlock(memory);
  // TRUE hands the block to the stream, which frees it at its last release. No caller frees it,
  // and the stream may outlive the vector it was filled from.
  return SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, out.put()));
}

// Takes the steps CoCreateInstance would take, but through the loaded DLL's export and so without
// the registry. The class object is let go on return, leaving the decoder as the one thing keeping
// the DLL in use.
bool newDecoder(Held<IWICBitmapDecoder>& decoder) {
  Held<IClassFactory> classFactory;
  if (FAILED(getClassObject(kFlicDecoderClsid, IID_IClassFactory, classFactory.putVoid())))
    return false;
  return SUCCEEDED(classFactory->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder.putVoid()));
}

// The local stream reference ends on return, so later GetFrame calls work only if the decoder took
// a reference of its own in Initialize. E_FAIL stands for a setup that broke down; no caller
// expects that value, so it is reported as a failure.
HRESULT openOn(const std::vector<std::uint8_t>& bytes, Held<IWICBitmapDecoder>& decoder) {
  Held<IStream> stream;
  if (!newDecoder(decoder) || !streamOver(bytes, stream)) return E_FAIL;
  return decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
}

// Reads the whole image, which is what a null rectangle asks for, at one byte a pixel with the
// rows packed, so the result compares directly with framePixels or sequence. The sizes start at 0,
// and old contents of the vector are overwritten with zeros before the copy.
HRESULT pixelsOf(IWICBitmapSource* source, std::vector<BYTE>& pixels) {
  UINT width = 0;
  UINT height = 0;
  source->GetSize(&width, &height);
  pixels.assign(std::size_t{width} * height, 0);
  return source->CopyPixels(nullptr, width, static_cast<UINT>(pixels.size()), pixels.data());
}

// An IStream that counts the bytes read through it, over another.
class CountingStream final : public IStream {
 public:
  // Takes a reference on the wrapped stream, given back in the destructor, so the caller may drop
  // its own at any time.
  explicit CountingStream(IStream* over) : inner(over) { inner->AddRef(); }
  CountingStream(const CountingStream&) = delete;
  CountingStream& operator=(const CountingStream&) = delete;
  ~CountingStream() { inner->Release(); }

  // Adds up what the inner stream delivered, not what was asked for. Just Read counts: CopyTo goes
  // straight to the inner stream, and a Clone is a clone of the inner stream, so bytes taken
  // either way would not show here.
  std::uint64_t bytesRead = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IStream derives from ISequentialStream and that from IUnknown, in one line, so the same
    // pointer serves for all three.
    if (!IsEqualIID(asked, IID_IUnknown) && !IsEqualIID(asked, IID_IStream) &&
        !IsEqualIID(asked, IID_ISequentialStream))
      return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IStream*>(this);
    return S_OK;
  }
  // A plain integer, not an interlocked one, so the stream suits a test that stays on one thread,
  // as readsPerFrame does.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because the member no longer exists once the object has deleted
    // itself.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* got) override {
    // A caller may pass null for got, so the inner stream is given a local to fill and the count
    // is right either way. Bytes delivered by a call that then fails or comes up short are counted
    // too.
    ULONG delivered = 0;
    const HRESULT result = inner->Read(into, count, &delivered);
    bytesRead += delivered;
    if (got != nullptr) *got = delivered;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* from, ULONG count, ULONG* put) override {
    return inner->Write(from, count, put);
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER by, DWORD origin, ULARGE_INTEGER* at) override {
    return inner->Seek(by, origin, at);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner->SetSize(size); }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override {
    return inner->CopyTo(to, count, read, written);
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner->Commit(flags); }
  HRESULT STDMETHODCALLTYPE Revert() override { return inner->Revert(); }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER at, ULARGE_INTEGER count,
                                       DWORD type) override {
    return inner->LockRegion(at, count, type);
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER at, ULARGE_INTEGER count,
                                         DWORD type) override {
    return inner->UnlockRegion(at, count, type);
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* about, DWORD flags) override {
    return inner->Stat(about, flags);
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override { return inner->Clone(copy); }

 private:
  IStream* inner;
  // Starts at 1 for whoever created the object with new, who therefore owes one Release.
  ULONG references = 1;
};

// ---- the tests ----------------------------------------------------------------

void classObjectAndCounts() {
  // A value that is not null, so the check after the refused call can tell a pointer that was
  // cleared from one left alone. COM wants out pointers null on failure.
  void* object = reinterpret_cast<void*>(1);
  // The container format's GUID serves here as an identifier that is not the codec's class.
  expect(getClassObject(kFlicContainerFormat, IID_IClassFactory, &object),
         CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject for another class");
  check(object == nullptr, "a refused DllGetClassObject leaves its out pointer set");
  expect(getClassObject(kFlicDecoderClsid, IID_IClassFactory, nullptr), E_POINTER,
         "DllGetClassObject with no out pointer");
  expect(getClassObject(kFlicDecoderClsid, IID_IWICBitmapDecoder, &object), E_NOINTERFACE,
         "DllGetClassObject asked for a decoder");
  // Refused requests must leave no count behind, so the DLL has to be free to go after the three
  // above.
  expect(canUnloadNow(), S_OK, "DllCanUnloadNow with nothing alive");

  Held<IClassFactory> classFactory;
  if (!expect(getClassObject(kFlicDecoderClsid, IID_IClassFactory, classFactory.putVoid()), S_OK,
              "DllGetClassObject"))
    return;
  expect(canUnloadNow(), S_FALSE, "DllCanUnloadNow while a class object lives");
  check(referencesOf(classFactory.get()) == 1, "the class object starts with one reference");

  // Any non-null outer object will do, and WIC's factory is at hand. IUnknown is the one interface
  // COM lets an aggregating caller ask for, so the refusal can only be about the aggregation
  // itself.
  expect(classFactory->CreateInstance(factory, IID_IUnknown, &object), CLASS_E_NOAGGREGATION,
         "CreateInstance aggregated");
  expect(classFactory->CreateInstance(nullptr, IID_IWICBitmapDecoder, nullptr), E_POINTER,
         "CreateInstance with no out pointer");
  expect(classFactory->CreateInstance(nullptr, IID_IWICBitmapFrameDecode, &object), E_NOINTERFACE,
         "CreateInstance of a frame");
  check(object == nullptr, "a refused CreateInstance leaves its out pointer set");

  Held<IWICBitmapDecoder> decoder;
  expect(classFactory->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder.putVoid()), S_OK,
         "CreateInstance");
  // With the class object gone, the decoder by itself has to keep the DLL loaded. It also leaves
  // the decoder with one reference, which the counts of 2 and 1 below depend on.
  classFactory.reset();
  expect(canUnloadNow(), S_FALSE, "DllCanUnloadNow while a decoder lives");
  if (decoder) {
    check(decoder->AddRef() == 2, "AddRef answers the new count");
    check(decoder->Release() == 1, "Release answers the new count");
  }
  decoder.reset();
  expect(canUnloadNow(), S_OK, "DllCanUnloadNow after the last release");

  getClassObject(kFlicDecoderClsid, IID_IClassFactory, classFactory.putVoid());
  if (classFactory) {
    // The class object is released straight after locking, so S_FALSE below can come only from the
    // lock.
    classFactory->LockServer(TRUE);
    classFactory.reset();
    expect(canUnloadNow(), S_FALSE, "DllCanUnloadNow while the server is locked");
    // A fresh class object undoes the lock: the lock count has to belong to the DLL, not to the
    // class object that LockServer was called on.
    getClassObject(kFlicDecoderClsid, IID_IClassFactory, classFactory.putVoid());
    classFactory->LockServer(FALSE);
    classFactory.reset();
  }
  expect(canUnloadNow(), S_OK, "DllCanUnloadNow after the lock is released");
}

// Each object answers exactly its interfaces, and IUnknown is one object.
void interfaces() {
  Held<IWICBitmapDecoder> decoder;
  if (!expect(openOn(animation(), decoder), S_OK, "Initialize")) return;
  struct Asked {
    const IID* iid;
    const char* name;
  };
  const Asked decoderHas[] = {{&IID_IUnknown, "IUnknown"},
                              {&IID_IWICBitmapDecoder, "IWICBitmapDecoder"}};
  const Asked decoderHasNot[] = {{&IID_IWICBitmapFrameDecode, "IWICBitmapFrameDecode"},
                                 {&IID_IWICBitmapSource, "IWICBitmapSource"},
                                 {&IID_IClassFactory, "IClassFactory"},
                                 {&IID_IStream, "IStream"}};
  Held<IUnknown> identity;
  // Holds a second reference to the decoder until the end of this test, where it has to be
  // released along with the first.
  decoder->QueryInterface(IID_IUnknown, identity.putVoid());
  for (const Asked& asked : decoderHas) {
    Held<IUnknown> got;
    expect(decoder->QueryInterface(*asked.iid, got.putVoid()), S_OK,
           std::string("decoder QueryInterface ") + asked.name);
  }
  for (const Asked& asked : decoderHasNot) {
    // Non-null at the start, so that the check below proves the refusal cleared it.
    void* got = reinterpret_cast<void*>(1);
    expect(decoder->QueryInterface(*asked.iid, &got), E_NOINTERFACE,
           std::string("decoder QueryInterface ") + asked.name);
    check(got == nullptr, std::string("decoder QueryInterface ") + asked.name + " leaves *out");
  }
  expect(decoder->QueryInterface(IID_IUnknown, nullptr), E_POINTER, "QueryInterface to null");

  Held<IWICBitmapFrameDecode> frame;
  if (!expect(decoder->GetFrame(0, frame.put()), S_OK, "GetFrame(0)")) return;
  const Asked frameHas[] = {{&IID_IUnknown, "IUnknown"},
                            {&IID_IWICBitmapSource, "IWICBitmapSource"},
                            {&IID_IWICBitmapFrameDecode, "IWICBitmapFrameDecode"}};
  Held<IUnknown> frameIdentity;
  frame->QueryInterface(IID_IUnknown, frameIdentity.putVoid());
  for (const Asked& asked : frameHas) {
    // Whatever interface was asked for, its pointer can be held as an IUnknown, since the first
    // three methods of every COM interface are IUnknown's.
    Held<IUnknown> got;
    expect(frame->QueryInterface(*asked.iid, got.putVoid()), S_OK,
           std::string("frame QueryInterface ") + asked.name);
    Held<IUnknown> again;
    // COM lets the pointers of one object differ from interface to interface; only those obtained
    // by asking for IUnknown have to match. So each interface is asked for IUnknown again and that
    // answer is compared.
    if (got) got->QueryInterface(IID_IUnknown, again.putVoid());
    check(again.get() == frameIdentity.get(),
          std::string("frame IUnknown through ") + asked.name + " is another object");
  }
  void* got = nullptr;
  expect(frame->QueryInterface(IID_IWICBitmapDecoder, &got), E_NOINTERFACE,
         "frame QueryInterface IWICBitmapDecoder");

  // A frame outlives its decoder.
  const ULONG before = referencesOf(frame.get());
  // Two references hold the decoder here, decoder and identity. Both have to go before it is
  // destroyed, otherwise the checks below would pass with it still alive.
  decoder.reset();
  identity.reset();
  check(referencesOf(frame.get()) == before, "the decoder's release changed the frame's count");
  // The pixels must come from the frame's own hold on its data, as nothing else in this test keeps
  // the decoder or its stream alive.
  std::vector<BYTE> pixels;
  expect(pixelsOf(frame.get(), pixels), S_OK, "CopyPixels after the decoder is gone");
  check(pixels == framePixels(1, kWidth, kHeight), "frame 1's pixels after the decoder is gone");
  // frameIdentity is a second reference to the frame, so both are dropped before asking whether
  // the DLL may go.
  frame.reset();
  frameIdentity.reset();
  expect(canUnloadNow(), S_OK, "DllCanUnloadNow after every object is released");
}

// What needs an open file is refused with WINCODEC_ERR_NOTINITIALIZED, while the container format
// belongs to the codec and is answered without one. It is asked after Initialize(null), so a
// refused Initialize must not disturb it.
void beforeInitialize() {
  Held<IWICBitmapDecoder> decoder;
  if (!newDecoder(decoder)) return fail("no decoder");
  UINT count = 7;
  expect(decoder->GetFrameCount(&count), WINCODEC_ERR_NOTINITIALIZED, "GetFrameCount before");
  Held<IWICBitmapFrameDecode> frame;
  expect(decoder->GetFrame(0, frame.put()), WINCODEC_ERR_NOTINITIALIZED, "GetFrame before");
  Held<IWICBitmapSource> thumbnail;
  expect(decoder->GetThumbnail(thumbnail.put()), WINCODEC_ERR_NOTINITIALIZED,
         "GetThumbnail before");
  expect(decoder->Initialize(nullptr, WICDecodeMetadataCacheOnDemand), E_INVALIDARG,
         "Initialize(null)");
  GUID format{};
  expect(decoder->GetContainerFormat(&format), S_OK, "GetContainerFormat");
  check(IsEqualGUID(format, kFlicContainerFormat), "the container format is not ours");
  expect(decoder->GetContainerFormat(nullptr), E_INVALIDARG, "GetContainerFormat(null)");
}

// Walks one decoder through its states in order: QueryCapability before Initialize, then every
// call that needs an open file. The order matters, since QueryCapability and a second Initialize
// are both refused once the first has succeeded.
void decoderCalls() {
  const std::vector<std::uint8_t> file = animation();
  Held<IWICBitmapDecoder> decoder;
  Held<IStream> stream;
  if (!newDecoder(decoder) || !streamOver(file, stream)) return fail("no decoder or stream");

  DWORD capability = 0;
  LARGE_INTEGER to{};
  // The position is off the start on purpose. The file begins at byte 0, so to recognise it
  // QueryCapability has to look from there, and then put the stream back at 17.
  to.QuadPart = 17;
  stream->Seek(to, STREAM_SEEK_SET, nullptr);
  expect(decoder->QueryCapability(stream.get(), &capability), S_OK, "QueryCapability");
  check((capability & WICBitmapDecoderCapabilityCanDecodeAllImages) != 0 &&
            (capability & WICBitmapDecoderCapabilityCanDecodeThumbnail) != 0,
        "QueryCapability: cannot decode all images and the thumbnail");
  ULARGE_INTEGER now{};
  LARGE_INTEGER none{};
  stream->Seek(none, STREAM_SEEK_CUR, &now);
  check(now.QuadPart == 17, "QueryCapability moved the stream");
  expect(decoder->QueryCapability(nullptr, &capability), E_INVALIDARG, "QueryCapability(null)");

  Held<IStream> text;
  // 300 bytes is more than the 128-byte header, so the text is turned down for what it says and
  // not for being short. A file of another kind is an answer, S_OK with no capability bits, and
  // not an error.
  streamOver(std::vector<std::uint8_t>(300, 'x'), text);
  expect(decoder->QueryCapability(text.get(), &capability), S_OK, "QueryCapability of text");
  check(capability == 0, "QueryCapability claims a file of text");

  // Back to the start, since the stream was left at 17.
  stream->Seek(none, STREAM_SEEK_SET, nullptr);
  if (!expect(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand), S_OK,
              "Initialize"))
    return;
  expect(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand), WINCODEC_ERR_WRONGSTATE,
         "Initialize twice");
  expect(decoder->QueryCapability(stream.get(), &capability), WINCODEC_ERR_WRONGSTATE,
         "QueryCapability after Initialize");

  UINT count = 0;
  expect(decoder->GetFrameCount(&count), S_OK, "GetFrameCount");
  check(count == kFrames, "GetFrameCount");
  expect(decoder->GetFrameCount(nullptr), E_INVALIDARG, "GetFrameCount(null)");

  Held<IWICBitmapFrameDecode> frame;
  // Indexes run from 0 to 3, so 4 is the first one out of range.
  expect(decoder->GetFrame(kFrames, frame.put()), WINCODEC_ERR_FRAMEMISSING,
         "GetFrame past the last");
  // UINT_MAX + 1 wraps to 0, so a range check made on index + 1 would let this one through.
  expect(decoder->GetFrame(UINT_MAX, frame.put()), WINCODEC_ERR_FRAMEMISSING, "GetFrame(-1)");
  expect(decoder->GetFrame(0, nullptr), E_INVALIDARG, "GetFrame(0, null)");

  Held<IWICMetadataQueryReader> metadata;
  expect(decoder->GetMetadataQueryReader(metadata.put()), WINCODEC_ERR_UNSUPPORTEDOPERATION,
         "decoder GetMetadataQueryReader");
  Held<IWICBitmapSource> preview;
  expect(decoder->GetPreview(preview.put()), WINCODEC_ERR_UNSUPPORTEDOPERATION, "GetPreview");
  // Starts at 9 so that the 0 expected below must have been written by the call. A null array with
  // room for none asks for the count alone.
  UINT contexts = 9;
  expect(decoder->GetColorContexts(0, nullptr, &contexts), S_OK, "GetColorContexts");
  check(contexts == 0, "GetColorContexts counts a context");

  Held<IWICPalette> palette;
  factory->CreatePalette(palette.put());
  expect(decoder->CopyPalette(palette.get()), S_OK, "decoder CopyPalette");
  WICColor colours[256] = {};
  UINT colourCount = 0;
  palette->GetColors(256, colours, &colourCount);
  // WICColor is 0xAARRGGBB. Entry 10 of greyPalette is red 10, green 245, blue 5, which with full
  // alpha makes 0xFF0AF505.
  check(colourCount == 256 && colours[10] == 0xFF0AF505u, "decoder palette is not frame 1's");
  expect(decoder->CopyPalette(nullptr), E_INVALIDARG, "decoder CopyPalette(null)");

  Held<IWICBitmapSource> thumbnail;
  if (expect(decoder->GetThumbnail(thumbnail.put()), S_OK, "GetThumbnail")) {
    UINT width = 0;
    UINT height = 0;
    thumbnail->GetSize(&width, &height);
    check(width == kStampWidth && height == kStampHeight, "the thumbnail's size");
    std::vector<BYTE> pixels;
    expect(pixelsOf(thumbnail.get(), pixels), S_OK, "thumbnail CopyPixels");
    check(pixels == sequence(kStampWidth * kStampHeight, 7), "the thumbnail's pixels");
    // The thumbnail is a bitmap source and nothing more; answering as a frame would promise
    // metadata and a thumbnail of its own.
    void* got = nullptr;
    expect(thumbnail->QueryInterface(IID_IWICBitmapFrameDecode, &got), E_NOINTERFACE,
           "the thumbnail is a frame");
  }
  expect(decoder->GetThumbnail(nullptr), E_INVALIDARG, "GetThumbnail(null)");

  Held<IWICBitmapDecoder> plain;
  if (expect(openOn(animation({.withStamp = false}), plain), S_OK, "Initialize without a stamp"))
    expect(plain->GetThumbnail(thumbnail.put()), WINCODEC_ERR_CODECNOTHUMBNAIL,
           "GetThumbnail without a stamp");
}

void frameCalls() {
  Held<IWICBitmapDecoder> decoder;
  if (!expect(openOn(animation(), decoder), S_OK, "Initialize")) return;
  Held<IWICBitmapFrameDecode> frame;
  // Index 1 is frame 2, chosen because it carries no stamp. Its pixels are framePixels(2), while
  // the stamp in frame 1 is tried at the end.
  if (!expect(decoder->GetFrame(1, frame.put()), S_OK, "GetFrame(1)")) return;

  expect(frame->GetSize(nullptr, nullptr), E_INVALIDARG, "GetSize(null)");
  expect(frame->GetPixelFormat(nullptr), E_INVALIDARG, "GetPixelFormat(null)");
  expect(frame->GetResolution(nullptr, nullptr), E_INVALIDARG, "GetResolution(null)");
  expect(frame->CopyPalette(nullptr), E_INVALIDARG, "frame CopyPalette(null)");
  double dpiX = 0;
  double dpiY = 0;
  // The vertical figure stays at 96 and the horizontal one is 96 * 6 / 5 = 115.2. That has no
  // exact binary form, hence the small tolerance.
  frame->GetResolution(&dpiX, &dpiY);
  // Aspect 6:5: a pixel 5 wide for 6 tall, so 6/5 as many across an inch.
  check(std::fabs(dpiX - 115.2) < 1e-9 && std::fabs(dpiY - 96.0) < 1e-9,
        "GetResolution " + std::to_string(dpiX) + " x " + std::to_string(dpiY));

  const std::vector<std::uint8_t> whole = framePixels(2, kWidth, kHeight);
  // A rectangle inside, at a stride wider than its rows: the gap bytes stay.
  const WICRect inside{3, 1, 5, 3};
  const UINT stride = 9;
  // Three rows of 5 at stride 9 need 9 * 2 + 5 = 23 bytes, as the last row needs no gap after it.
  // Four guard bytes follow, 27 in all, and CopyPixels is told of 23, so it must neither ask for a
  // full last stride nor write one.
  std::vector<BYTE> buffer(stride * 2 + 5 + 4, 0xCD);
  if (expect(frame->CopyPixels(&inside, stride, stride * 2 + 5, buffer.data()), S_OK,
             "CopyPixels of a rectangle")) {
    bool same = true;
    for (UINT y = 0; y < 3; ++y)
      for (UINT x = 0; x < stride && y * stride + x < buffer.size(); ++x) {
        const BYTE got = buffer[y * stride + x];
        const bool inRow = x < 5;
        // The rectangle starts at column 3 of row 1, so the first byte wanted is whole[1 * 12 +
        // 3], pixel 15. Columns 5 to 8 of the buffer are the gap and must still hold the fill
        // value.
        const BYTE want = inRow ? whole[(1 + y) * kWidth + 3 + x] : BYTE{0xCD};
        if (y == 2 && !inRow) continue;  // past the last row: checked below
        same = same && got == want;
      }
    check(same, "CopyPixels of a rectangle: wrong bytes, or the gap written");
    check(std::all_of(buffer.end() - 4, buffer.end(), [](BYTE b) { return b == 0xCD; }),
          "CopyPixels wrote past the last row");
  }

  // One refused CopyPixels call: its arguments and the HRESULT it must give. The size is what the
  // call is told, which may differ from the 64 bytes the buffer really has.
  struct BadCopy {
    const char* label;
    WICRect rect;
    UINT stride;
    UINT size;
    bool nullBuffer;
    HRESULT expected;
  };
  // Edges are crossed by little: 8 + 5 = 13 columns of 12, 4 + 2 = 6 rows of 5, stride 11 for a
  // row of 12, 59 bytes where 12 * 4 + 12 = 60 are needed. 1 + INT_MAX overflows a signed sum, so
  // the bounds cannot be checked by adding in int. For stride 0x40000000 the need is four strides
  // plus 12, which in 32 bits wraps to 12 and would seem to fit.
  const BadCopy bad[] = {
      {"rectangle past the right", {8, 0, 5, 1}, 16, 64, false, E_INVALIDARG},
      {"rectangle past the bottom", {0, 4, 2, 2}, 16, 64, false, E_INVALIDARG},
      {"negative x", {-1, 0, 2, 1}, 16, 64, false, E_INVALIDARG},
      {"negative height", {0, 0, 2, -1}, 16, 64, false, E_INVALIDARG},
      {"huge width", {1, 0, INT_MAX, 1}, 16, 64, false, E_INVALIDARG},
      {"stride below the row", {0, 0, 12, 2}, 11, 64, false, E_INVALIDARG},
      {"buffer one byte short", {0, 0, 12, 5}, 12, 59, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"stride times rows past 32 bits",
       {0, 0, 12, 5},
       0x40000000,
       UINT_MAX,
       false,
       WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"null buffer", {0, 0, 12, 5}, 12, 60, true, E_POINTER},
  };
  for (const BadCopy& copy : bad) {
    // Filled anew for each case, so the check below shows that a refused copy wrote nothing at
    // all, not even the rows that would have fitted.
    std::vector<BYTE> target(64, 0xCD);
    expect(frame->CopyPixels(&copy.rect, copy.stride, copy.size,
                             copy.nullBuffer ? nullptr : target.data()),
           copy.expected, std::string("CopyPixels, ") + copy.label);
    check(std::all_of(target.begin(), target.end(), [](BYTE b) { return b == 0xCD; }),
          std::string("CopyPixels, ") + copy.label + ": wrote to the buffer");
  }
  BYTE one = 0;
  // No rows and no columns need no bytes, so a stride and size of 0 are enough. The pointer is
  // still a real one, because a null buffer is refused with E_POINTER.
  const WICRect empty{2, 2, 0, 0};
  expect(frame->CopyPixels(&empty, 0, 0, &one), S_OK, "CopyPixels of an empty rectangle");

  Held<IWICMetadataQueryReader> metadata;
  if (expect(frame->GetMetadataQueryReader(metadata.put()), S_OK, "GetMetadataQueryReader")) {
    PROPVARIANT value;
    PropVariantInit(&value);
    // /grctlext/Delay is the name GIF readers use, a 16-bit count of hundredths of a second: 40 ms
    // is 4. /Delay gives the same time as a 32-bit count of milliseconds.
    expect(metadata->GetMetadataByName(L"/grctlext/Delay", &value), S_OK, "/grctlext/Delay");
    check(value.vt == VT_UI2 && value.uiVal == 4, "/grctlext/Delay is not 4 cs");
    // Frees whatever the value holds and sets it back to VT_EMPTY, so the type checked after the
    // next call is one that call wrote.
    PropVariantClear(&value);
    expect(metadata->GetMetadataByName(L"/Delay", &value), S_OK, "/Delay");
    check(value.vt == VT_UI4 && value.ulVal == 40, "/Delay is not 40 ms");
    PropVariantClear(&value);
    expect(metadata->GetMetadataByName(L"/imgdesc/Left", &value), WINCODEC_ERR_PROPERTYNOTFOUND,
           "an unknown name");
    expect(metadata->GetMetadataByName(nullptr, &value), E_INVALIDARG, "a null name");
    GUID format{};
    metadata->GetContainerFormat(&format);
    check(IsEqualGUID(format, kFlicContainerFormat), "the metadata's container format");
    Held<IEnumString> names;
    if (expect(metadata->GetEnumerator(names.put()), S_OK, "GetEnumerator")) {
      // Room for four names where two exist, so Next has to answer S_FALSE, which means fewer than
      // were asked for.
      LPOLESTR listed[4] = {};
      ULONG fetched = 0;
      expect(names->Next(4, listed, &fetched), S_FALSE, "the names enumerated");
      // The count is tested first: with fewer than two names a null entry would otherwise go to
      // std::wstring, which must not be given one.
      check(fetched == 2 && std::wstring(listed[0]) == L"/grctlext/Delay" &&
                std::wstring(listed[1]) == L"/Delay",
            "the names enumerated");
      // The strings belong to the caller, who frees them with the COM task allocator.
      for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(listed[i]);
    }
  }
  Held<IWICBitmapSource> thumbnail;
  expect(frame->GetThumbnail(thumbnail.put()), WINCODEC_ERR_CODECNOTHUMBNAIL,
         "frame 2's thumbnail");
  // The file's one stamp goes with frame 1, so that frame answers with a thumbnail where frame 2
  // above refuses.
  Held<IWICBitmapFrameDecode> first;
  decoder->GetFrame(0, first.put());
  if (first) expect(first->GetThumbnail(thumbnail.put()), S_OK, "frame 1's thumbnail");
}

// Frames asked for out of order are the frames asked for.
void anyOrder() {
  Held<IWICBitmapDecoder> decoder;
  if (!expect(openOn(animation(), decoder), S_OK, "Initialize")) return;
  // Covers each kind of move: 3 at once skips ahead, 3 to 1 goes back, 1 to 2 goes on by one, and
  // 3, 3 and 1, 1 ask for the same frame twice running.
  const UINT order[] = {3, 1, 2, 0, 3, 3, 0, 2, 1, 1};
  for (const UINT index : order) {
    Held<IWICBitmapFrameDecode> frame;
    if (!expect(decoder->GetFrame(index, frame.put()), S_OK, "GetFrame out of order")) return;
    std::vector<BYTE> pixels;
    pixelsOf(frame.get(), pixels);
    check(pixels == framePixels(index + 1, kWidth, kHeight),
          "frame " + std::to_string(index + 1) + " out of order has another frame's pixels");
  }
}

// Threading model Both: two threads on one decoder, walking its frames in
// opposite orders, each get the frames they ask for.
constexpr std::uint16_t kThreadedFrames = 16;

// What one thread is given and what it reports. Each thread has its own, so wrong needs no lock.
// The decoder pointer holds no reference: twoThreads keeps the decoder alive until both threads
// are done.
struct Walk {
  IWICBitmapDecoder* decoder;
  bool forward;
  int wrong = 0;
};

// Counts mistakes in its own Walk and leaves the reporting to twoThreads, so the decoder is the
// one object the two threads share. A refused GetFrame, a refused copy and wrong pixels each count
// one for that frame.
DWORD WINAPI walkFrames(void* context) {
  auto* walk = static_cast<Walk*>(context);
  for (int round = 0; round < 20; ++round)
    for (UINT step = 0; step < kThreadedFrames; ++step) {
      // Backward turns step 0 into 15 and step 15 into 0, so the threads pull the decoder in
      // opposite directions and keep asking it to go back.
      const UINT index = walk->forward ? step : kThreadedFrames - 1 - step;
      Held<IWICBitmapFrameDecode> frame;
      std::vector<BYTE> pixels;
      if (FAILED(walk->decoder->GetFrame(index, frame.put())) ||
          FAILED(pixelsOf(frame.get(), pixels)) ||
          pixels != framePixels(index + 1, kWidth, kHeight))
        ++walk->wrong;
    }
  return 0;
}

void twoThreads() {
  Held<IWICBitmapDecoder> decoder;
  if (!expect(openOn(animation({.frames = kThreadedFrames}), decoder), S_OK, "Initialize")) return;
  Walk forward{decoder.get(), true};
  Walk backward{decoder.get(), false};
  HANDLE threads[2] = {
      CreateThread(nullptr, 0, walkFrames, &forward, 0, nullptr),
      CreateThread(nullptr, 0, walkFrames, &backward, 0, nullptr),
  };
  if (!check(threads[0] != nullptr && threads[1] != nullptr, "CreateThread")) return;
  // Both Walks live on this stack and the threads write to them, so the counts are read, and the
  // function left, only after both threads have ended.
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  CloseHandle(threads[0]);
  CloseHandle(threads[1]);
  check(forward.wrong == 0 && backward.wrong == 0,
        "frames wrong or refused from two threads: " + std::to_string(forward.wrong) + " + " +
            std::to_string(backward.wrong));
}

// The delay as metadata, rounded from the exact duration; 0 shown as 1/50 s.
void frameDelays() {
  // 5 ticks are 5 * 1000 / 70 = 71.43 ms, shown as 71 ms and 7 hundredths; 1234 ms are 123.4
  // hundredths, shown as 123. A speed of 0 becomes 1/50 s, 20 ms or 2 hundredths, in both kinds of
  // file.
  const struct {
    const char* label;
    std::uint16_t magic;
    std::uint32_t speed;  // FLC: milliseconds; FLI: 1/70 s
    std::uint16_t centiseconds;
    std::uint32_t milliseconds;
  } cases[] = {
      {"FLC 40 ms", FLC_MAGIC, 40, 4, 40},  {"FLC 1234 ms", FLC_MAGIC, 1234, 123, 1234},
      {"FLI 5 ticks", FLI_MAGIC, 5, 7, 71}, {"FLC 0 ms", FLC_MAGIC, 0, 2, 20},
      {"FLI 0 ticks", FLI_MAGIC, 0, 2, 20},
  };
  for (const auto& delay : cases) {
    const std::vector<std::uint8_t> file =
        flicFile({.magic = delay.magic, .speed = delay.speed},
                 {frame({chunk(FLI_COPY, framePixels(1, 4, 2))})});
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    Held<IWICMetadataQueryReader> metadata;
    const std::string label = delay.label;
    // Each step needs the object from the one before, and || stops at the first that fails. The
    // case is then left and the next one still runs.
    if (!expect(openOn(file, decoder), S_OK, label + ": Initialize") ||
        !expect(decoder->GetFrame(0, frame.put()), S_OK, label + ": GetFrame") ||
        !expect(frame->GetMetadataQueryReader(metadata.put()), S_OK, label + ": metadata"))
      continue;
    PROPVARIANT value;
    PropVariantInit(&value);
    metadata->GetMetadataByName(L"/grctlext/Delay", &value);
    check(value.vt == VT_UI2 && value.uiVal == delay.centiseconds,
          label + ": /grctlext/Delay " + std::to_string(value.uiVal));
    PropVariantClear(&value);
    metadata->GetMetadataByName(L"/Delay", &value);
    check(value.vt == VT_UI4 && value.ulVal == delay.milliseconds,
          label + ": /Delay " + std::to_string(value.ulVal));
    PropVariantClear(&value);
  }
}

// Frames in order cost one decode each: the file is read about once. A
// frame asked for again comes from the decoded frames kept; going back
// starts again from frame 1.
void readsPerFrame() {
  // Frames large beside the reader's 4096-byte window, which may read
  // past a frame's end.
  constexpr std::uint16_t kMany = 24;
  // 200 * 100 is 20,000 bytes of pixels a frame, about 480,000 for the 24 frames, so one 4096-byte
  // window read too far hardly moves the totals compared below.
  constexpr std::uint16_t kWide = 200;
  constexpr std::uint16_t kTall = 100;
  const std::vector<std::uint8_t> file =
      animation({.withStamp = false, .frames = kMany, .width = kWide, .height = kTall});
  Held<IStream> memory;
  Held<IWICBitmapDecoder> decoder;
  if (!streamOver(file, memory) || !newDecoder(decoder)) return fail("no stream or decoder");
  // Held as a plain pointer because the test reads bytesRead from it. The creator's reference must
  // be released on every way out after this line.
  auto* counted = new CountingStream(memory.get());
  const HRESULT opened = decoder->Initialize(counted, WICDecodeMetadataCacheOnDemand);
  if (!expect(opened, S_OK, "Initialize")) {
    counted->Release();
    return;
  }
  for (UINT index = 0; index < kMany; ++index) {
    // Let go at the end of each turn, so any frame served again later without reading comes from
    // what the decoder itself keeps.
    Held<IWICBitmapFrameDecode> frame;
    expect(decoder->GetFrame(index, frame.put()), S_OK, "GetFrame in order");
  }
  const std::uint64_t inOrder = counted->bytesRead;
  // Decoding from frame 1 for each frame would read the file 12 times over.
  check(inOrder < file.size() * 3 / 2, "frames in order read " + std::to_string(inOrder) +
                                           " bytes of a file of " + std::to_string(file.size()));
  Held<IWICBitmapFrameDecode> again;
  decoder->GetFrame(kMany - 1, again.put());
  // The count must not move by a single byte: the frame just served has to be among those kept.
  check(counted->bytesRead == inOrder, "the last frame asked for again was decoded again");
  // Index 12 is frame 13, and decoding 1 to 13 again reads 13/24 of the file, about 0.54, inside
  // the bounds of a third and the whole. The lower bound also needs this frame to be out of the
  // decoder's store: one that kept the last twelve frames would serve it without reading and fail
  // here.
  decoder->GetFrame(kMany / 2, again.put());
  const std::uint64_t back = counted->bytesRead - inOrder;
  check(back > file.size() / 3 && back < file.size(), "going back half way read " +
                                                          std::to_string(back) + " bytes of " +
                                                          std::to_string(file.size()));
  std::vector<BYTE> pixels;
  pixelsOf(again.get(), pixels);
  check(pixels == framePixels(kMany / 2 + 1, kWide, kTall), "the frame gone back to");
  // Gives up the creator's reference. The count is not read after this, since the object's life is
  // now the decoder's affair.
  counted->Release();
}

// A file cut inside frame 3, or where frame 3 would start: frames 1 and 2
// are served, frame 3 and every one after it refused, each time asked.
void cutFiles() {
  const std::vector<std::uint8_t> whole = animation();
  // Thirty bytes into frame 3 is past its 16-byte header and the 6-byte chunk header, 8 pixels
  // into the data: a frame begun and not finished, so a bad image. Cut exactly at its start, there
  // is nothing of the frame, so it counts as absent.
  const struct {
    const char* label;
    std::size_t keep;
    HRESULT expected;
  } cuts[] = {
      {"cut inside frame 3", frameStart(whole, 3) + 30, WINCODEC_ERR_BADIMAGE},
      {"cut before frame 3", frameStart(whole, 3), WINCODEC_ERR_FRAMEMISSING},
  };
  for (const auto& cut : cuts) {
    const std::vector<std::uint8_t> file(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(cut.keep));
    Held<IWICBitmapDecoder> decoder;
    if (!expect(openOn(file, decoder), S_OK, std::string(cut.label) + ": Initialize")) continue;
    // Goes back to 1 and 0 after the refusals and then asks for 3 again: a failed frame must not
    // spoil those before it, and its answer must stay the same.
    const UINT order[] = {0, 1, 2, 3, 2, 1, 0, 3};
    for (const UINT index : order) {
      Held<IWICBitmapFrameDecode> frame;
      const HRESULT expected = index < 2 ? S_OK : cut.expected;
      expect(decoder->GetFrame(index, frame.put()), expected,
             std::string(cut.label) + ": frame " + std::to_string(index + 1));
    }
  }
  // Frame 1 cut short, cut inside its frame header, or absent behind a
  // whole header: the file opens. A frame 1 cut short is the stop: it is
  // served as far as the file goes, and no frame after it. The others
  // leave no picture: frame 1 is refused, and every frame after it.
  constexpr std::size_t kCutShort = kWidth;  // frame 1's last row missing
  // The pixels are the last thing in frame 1, so ending 12 bytes before frame 2 takes away exactly
  // its bottom row and leaves 48 of 60. 128 + 8 stops halfway through the 16-byte frame header,
  // before any picture.
  const struct {
    const char* label;
    std::size_t keep;
    HRESULT first;  // frame 1's answer
    HRESULT after;  // the later frames'
  } firstCuts[] = {
      {"frame 1 cut short", frameStart(whole, 2) - kCutShort, S_OK, WINCODEC_ERR_BADIMAGE},
      {"frame 1 cut inside its frame header", 128 + 8, WINCODEC_ERR_BADIMAGE,
       WINCODEC_ERR_BADIMAGE},
      {"the header alone", 128, WINCODEC_ERR_FRAMEMISSING, WINCODEC_ERR_FRAMEMISSING},
  };
  for (const auto& cut : firstCuts) {
    const std::vector<std::uint8_t> file(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(cut.keep));
    Held<IWICBitmapDecoder> decoder;
    const std::string label = cut.label;
    if (!expect(openOn(file, decoder), S_OK, label + ": Initialize")) continue;
    // Frame 1 is asked for again after later frames were refused, to show that reaching the stop
    // does not change what it answers.
    const UINT order[] = {0, 1, 3, 0, 2};
    for (const UINT index : order) {
      Held<IWICBitmapFrameDecode> frame;
      const std::string at = label + ": frame " + std::to_string(index + 1);
      // A refusal that was expected passes the check but leaves no frame, so the second test skips
      // the pixel comparison for it.
      if (!expect(decoder->GetFrame(index, frame.put()), index == 0 ? cut.first : cut.after, at) ||
          !frame)
        continue;
      // The pixels the file holds are frame 1's.
      std::vector<BYTE> pixels;
      expect(pixelsOf(frame.get(), pixels), S_OK, at + ": CopyPixels");
      const std::vector<std::uint8_t> want = framePixels(1, kWidth, kHeight);
      // 60 - 12 = 48 pixels are compared. What the lost row holds is left open.
      const std::size_t held = want.size() - kCutShort;
      // The sizes are compared first, so std::equal cannot run past the end of a shorter result.
      check(pixels.size() == want.size() &&
                std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(held),
                           pixels.begin()),
            at + ": the pixels the file holds");
    }
  }
}

void refusedFiles() {
  const std::vector<std::uint8_t> whole = animation();
  const std::vector<std::uint8_t> notFlic = flicFile({.magic = 0x0012}, {frame({})});
  const std::vector<std::uint8_t> noFrames = flicFile({.frames = 0}, {frame({})});
  const std::vector<std::uint8_t> noWidth = flicFile({.width = 0}, {frame({})});
  // Two kinds of refusal: a file not recognised as FLIC at all gives an unknown format, one with a
  // FLIC magic and an unusable header gives a bad header. The width is the two bytes at offset 8,
  // so 9 bytes keep the magic and half the width.
  const struct {
    const char* label;
    std::vector<std::uint8_t> bytes;
    HRESULT expected;
  } files[] = {
      {"empty", {}, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"not FLIC", notFlic, WINCODEC_ERR_UNKNOWNIMAGEFORMAT},
      {"header cut inside the width", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 9),
       WINCODEC_ERR_BADHEADER},
      {"no frames", noFrames, WINCODEC_ERR_BADHEADER},
      {"width 0", noWidth, WINCODEC_ERR_BADHEADER},
  };
  for (const auto& file : files) {
    Held<IWICBitmapDecoder> decoder;
    expect(openOn(file.bytes, decoder), file.expected, file.label);
    UINT count = 0;
    // A failed Initialize must leave the decoder as it was before the call, not half open with a
    // count from the bad header.
    expect(decoder->GetFrameCount(&count), WINCODEC_ERR_NOTINITIALIZED,
           std::string(file.label) + ": a refused decoder counts frames");
  }
}

// Each kept hostile input: every call answers S_OK or a documented
// refusal, and none faults.
void hostileFiles(const std::string& folder) {
  // An HRESULT outside this list, E_FAIL or an out-of-memory answer for instance, counts as a
  // failure. A fault needs no check of its own: nothing here catches one, so it ends the program.
  const HRESULT refusals[] = {S_OK,
                              WINCODEC_ERR_BADHEADER,
                              WINCODEC_ERR_BADIMAGE,
                              WINCODEC_ERR_FRAMEMISSING,
                              WINCODEC_ERR_UNKNOWNIMAGEFORMAT,
                              WINCODEC_ERR_IMAGESIZEOUTOFRANGE,
                              WINCODEC_ERR_CODECNOTHUMBNAIL};
  const auto documented = [&](HRESULT result, const std::string& what) {
    check(std::find(std::begin(refusals), std::end(refusals), result) != std::end(refusals),
          what + ": " + nameOf(result));
  };
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(windowsPath(folder))) {
    // Notes kept beside the inputs are not inputs.
    if (entry.path().extension() == ".md") continue;
    std::vector<std::uint8_t> bytes;
    if (!readFile(entry.path().wstring(), bytes)) continue;
    ++files;
    const std::string label = entry.path().filename().string();
    Held<IWICBitmapDecoder> decoder;
    const HRESULT opened = openOn(bytes, decoder);
    documented(opened, label + ": Initialize");
    if (FAILED(opened)) continue;
    UINT count = 0;
    decoder->GetFrameCount(&count);
    // The frame count is a 16-bit field a hostile header can set as high as 65535, so the walk
    // stops after 8 frames to bound the time spent on each file. A frame that is refused does not
    // end the walk.
    for (UINT index = 0; index < std::min<UINT>(count, 8); ++index) {
      Held<IWICBitmapFrameDecode> frame;
      const HRESULT got = decoder->GetFrame(index, frame.put());
      documented(got, label + ": frame " + std::to_string(index + 1));
      if (SUCCEEDED(got)) {
        std::vector<BYTE> pixels;
        documented(pixelsOf(frame.get(), pixels), label + ": CopyPixels");
      }
    }
    Held<IWICBitmapSource> thumbnail;
    documented(decoder->GetThumbnail(thumbnail.put()), label + ": GetThumbnail");
    // Tested by pointer, since a file without a stamp passes the check above with a refusal and
    // has nothing to copy.
    if (thumbnail) {
      std::vector<BYTE> pixels;
      documented(pixelsOf(thumbnail.get(), pixels), label + ": thumbnail CopyPixels");
    }
  }
  // A folder with no readable input would otherwise pass without having tried anything.
  check(files != 0, "no hostile files in " + folder);
}

}  // namespace

// Exits with 2 for wrong arguments or when COM cannot start, 1 when the DLL or WIC cannot be used
// or a check failed, and 0 when every check passed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wic_contract_test FLICWIC.DLL REGRESSIONS_DIR\n");
    return 2;
  }
  // The threads of twoThreads do not initialise COM themselves. While this thread keeps the
  // multithreaded apartment alive they count as part of it, and may use the decoder's pointer
  // directly.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  // The library is not freed again, so both function pointers stay good until the process ends.
  HMODULE dll = LoadLibraryW(windowsPath(argv[1]).c_str());
  if (dll == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  // The step through void* avoids the warning some compilers give for a cast between unlike
  // function types.
  getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  canUnloadNow = reinterpret_cast<CanUnloadNow>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  if (getClassObject == nullptr || canUnloadNow == nullptr) {
    std::fprintf(stderr, "%s does not export DllGetClassObject and DllCanUnloadNow\n", argv[1]);
    return 1;
  }
  // WIC's factory comes from the system's registration, unlike the codec, and needs COM to be
  // running already.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "no WIC imaging factory\n");
    return 1;
  }
  // The class object group goes first because it expects DllCanUnloadNow to answer S_OK with
  // nothing alive. An object leaked by a group placed ahead of it would make it fail for another's
  // mistake, and the interfaces group ends with the same demand.
  const struct {
    const char* name;
    void (*run)();
  } groups[] = {{"class object and counts", classObjectAndCounts},
                {"interfaces", interfaces},
                {"before Initialize", beforeInitialize},
                {"decoder calls", decoderCalls},
                {"frame calls", frameCalls},
                {"frames in any order", anyOrder},
                {"reads per frame", readsPerFrame},
                {"frame delays", frameDelays},
                {"two threads", twoThreads},
                {"cut files", cutFiles},
                {"refused files", refusedFiles}};
  for (const auto& group : groups) {
    // failures is a running total over the whole run, so a group passed if the total has not moved
    // since this point.
    const int before = failures;
    group.run();
    std::printf("%s %s\n", failures == before ? "ok" : "FAILED", group.name);
  }
  {
    // Run apart from the table because it takes the folder as an argument, which the table's
    // function type has no room for.
    const int before = failures;
    hostileFiles(argv[2]);
    std::printf("%s hostile files\n", failures == before ? "ok" : "FAILED");
  }
  // Every object the groups made has gone out of scope by now, so any other answer means that a
  // reference or a lock was leaked somewhere above.
  expect(canUnloadNow(), S_OK, "DllCanUnloadNow at the end");
  // Has to come before CoUninitialize, after which the factory's code may no longer be loaded.
  factory->Release();
  CoUninitialize();
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
