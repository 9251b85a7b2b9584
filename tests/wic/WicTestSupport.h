// What the WIC test programs share: checks that count failures and say
// where, HRESULT names, files read whole, paths given the Unix way turned
// into wine's Z: paths, and a picture read out of a WIC bitmap source as
// RGB (through its palette, or converted to 32bppBGRA).
#pragma once

#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wic_test {

// Being inline, this is one counter for all sources of a program. It only grows, so a caller can
// compare it before and after a step, and zero at the end means success.
inline int failures = 0;

inline void fail(const std::string& what) {
  ++failures;
  std::printf("FAIL: %s\n", what.c_str());
  // Flushed at once so that the message is not lost in the buffer if a later call into a codec
  // brings the process down.
  std::fflush(stdout);
}

inline std::string hex(HRESULT result) {
  char text[16];
  // Two characters of prefix, eight digits and the terminator make 11, which fits the 16. The cast
  // gives %lX the unsigned type it expects.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Looks the code up in a short table and falls back to hex, so E_FAIL, which is not listed, prints
// as 0x80004005.
inline std::string nameOf(HRESULT result) {
  struct Named {
    HRESULT result;
    const char* name;
  };
  static const Named names[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_POINTER, "E_POINTER"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
      {WINCODEC_ERR_BADHEADER, "WINCODEC_ERR_BADHEADER"},
      {WINCODEC_ERR_BADIMAGE, "WINCODEC_ERR_BADIMAGE"},
      {WINCODEC_ERR_FRAMEMISSING, "WINCODEC_ERR_FRAMEMISSING"},
      {WINCODEC_ERR_UNKNOWNIMAGEFORMAT, "WINCODEC_ERR_UNKNOWNIMAGEFORMAT"},
      {WINCODEC_ERR_COMPONENTNOTFOUND, "WINCODEC_ERR_COMPONENTNOTFOUND"},
      {WINCODEC_ERR_CODECNOTHUMBNAIL, "WINCODEC_ERR_CODECNOTHUMBNAIL"},
      {WINCODEC_ERR_NOTINITIALIZED, "WINCODEC_ERR_NOTINITIALIZED"},
      {WINCODEC_ERR_WRONGSTATE, "WINCODEC_ERR_WRONGSTATE"},
      {WINCODEC_ERR_UNSUPPORTEDOPERATION, "WINCODEC_ERR_UNSUPPORTEDOPERATION"},
      {WINCODEC_ERR_INSUFFICIENTBUFFER, "WINCODEC_ERR_INSUFFICIENTBUFFER"},
      {WINCODEC_ERR_PROPERTYNOTFOUND, "WINCODEC_ERR_PROPERTYNOTFOUND"},
      {WINCODEC_ERR_IMAGESIZEOUTOFRANGE, "WINCODEC_ERR_IMAGESIZEOUTOFRANGE"},
      {WINCODEC_ERR_STREAMREAD, "WINCODEC_ERR_STREAMREAD"},
  };
  for (const Named& named : names)
    if (named.result == result) return named.name;
  return hex(result);
}

// Counts a failure unless result is expected.
inline bool expect(HRESULT result, HRESULT expected, const std::string& what) {
  // An exact match, not SUCCEEDED: S_FALSE where S_OK is expected counts as a failure.
  if (result == expected) return true;
  fail(what + ": " + nameOf(result) + ", expected " + nameOf(expected));
  return false;
}

// Hands the condition back so that a caller can stop where going on makes no sense.
inline bool check(bool holds, const std::string& what) {
  if (!holds) fail(what);
  return holds;
}

// A Unix path as wine shows it (Z: is /); other paths as given.
inline std::wstring windowsPath(const std::string& path) {
  // Works on a copy: /tmp/a.flc becomes Z:\tmp\a.flc, while a relative path only has its slashes
  // turned.
  std::string converted = path;
  if (!converted.empty() && converted[0] == '/') converted = "Z:" + converted;
  for (char& c : converted)
    if (c == '/') c = '\\';
  // With -1 the length includes the terminating zero: the four characters of Z:\a give 5. The
  // string is made that long, filled, and cut back to 4 below. If the conversion fails, the length
  // is 0 and the one character reserved is cut away, leaving an empty path.
  const int length = MultiByteToWideChar(CP_UTF8, 0, converted.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, converted.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// An empty file is a success with no bytes. After a read error the answer is false, though bytes
// may hold what came before it.
inline bool readFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::FILE* in = _wfopen(path.c_str(), L"rb");
  if (in == nullptr) return false;
  std::uint8_t block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) != 0)
    bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end and on an error, so the stream has to be asked which it was,
  // before it is closed.
  const bool whole = std::ferror(in) == 0;
  std::fclose(in);
  return whole;
}

// Releases a COM pointer when it goes.
template <typename T>
class Held {
 public:
  Held() = default;
  // Two holders of one pointer would release the same reference twice, so copying is ruled out.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { reset(); }
  // For out parameters: drops what is held first, so reuse does not leak, then lets the callee
  // store a reference that this object will release.
  T** put() {
    reset();
    return &object;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* operator->() const { return object; }
  // Lends the pointer without adding a reference, so it must not be used after the holder is reset
  // or destroyed.
  T* get() const { return object; }
  explicit operator bool() const { return object != nullptr; }
  void reset() {
    if (object != nullptr) object->Release();
    // Cleared so that a second reset, or the destructor after one, does not release again.
    object = nullptr;
  }

 private:
  T* object = nullptr;
};

// The source's pixels through its palette as RGB rows, or an HRESULT.
inline HRESULT indexedToRgb(IWICImagingFactory* factory, IWICBitmapSource* source,
                            std::vector<std::uint8_t>& rgb) {
  UINT width = 0;
  UINT height = 0;
  HRESULT result = source->GetSize(&width, &height);
  if (FAILED(result)) return result;
  Held<IWICPalette> palette;
  if (FAILED(result = factory->CreatePalette(palette.put()))) return result;
  if (FAILED(result = source->CopyPalette(palette.get()))) return result;
  WICColor colours[256] = {};
  UINT count = 0;
  if (FAILED(result = palette->GetColors(256, colours, &count))) return result;
  // One byte a pixel and rows of exactly width bytes without padding, so this suits 8bpp indexed
  // sources only.
  std::vector<BYTE> indices(std::size_t{width} * height);
  result = source->CopyPixels(nullptr, width, static_cast<UINT>(indices.size()), indices.data());
  if (FAILED(result)) return result;
  rgb.resize(indices.size() * 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // An index beyond the palette's count becomes black.
    const WICColor colour = indices[i] < count ? colours[indices[i]] : 0;
    // WICColor is 0xAARRGGBB and each cast keeps the low byte: 0xFF102030 gives 10, 20, 30 in hex.
    // Alpha is dropped.
    rgb[3 * i] = static_cast<std::uint8_t>(colour >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(colour);
  }
  return S_OK;
}

// The source through WIC's own converter to 32bppBGRA, as RGB rows; a
// pixel that is not opaque is reported through opaque.
inline HRESULT convertedToRgb(IWICImagingFactory* factory, IWICBitmapSource* source,
                              std::vector<std::uint8_t>& rgb, bool& opaque) {
  Held<IWICFormatConverter> converter;
  HRESULT result = factory->CreateFormatConverter(converter.put());
  if (FAILED(result)) return result;
  // The target has no palette, so none is passed, and neither dithering nor an alpha threshold is
  // asked for.
  result = converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(result)) return result;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(result = converter->GetSize(&width, &height))) return result;
  std::vector<BYTE> bgra(std::size_t{width} * height * 4);
  result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data());
  if (FAILED(result)) return result;
  rgb.resize(std::size_t{width} * height * 3);
  // Set only once the pixels have been copied; on an earlier failure the caller's value stays as
  // it was.
  opaque = true;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    // Blue comes first in memory, so bytes 30 20 10 FF turn into 10 20 30, the order that
    // indexedToRgb gives too.
    rgb[3 * i] = bgra[4 * i + 2];
    rgb[3 * i + 1] = bgra[4 * i + 1];
    rgb[3 * i + 2] = bgra[4 * i];
    if (bgra[4 * i + 3] != 0xFF) opaque = false;
  }
  return S_OK;
}

}  // namespace wic_test
