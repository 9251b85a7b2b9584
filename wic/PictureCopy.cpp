/*
 * Checks a caller's rectangle and buffer completely before copying rows, so a refused call writes
 * no pixels, and repacks the palette for WIC.
 */
#include "wic/PictureCopy.h"

#include <array>
#include <cstdint>
#include <cstring>

HRESULT copyPicturePixels(const Picture& picture, const WICRect* rect, UINT stride, UINT bufferSize,
                          BYTE* buffer) {
  if (buffer == nullptr) return E_POINTER;
  const WICRect whole{0, 0, static_cast<INT>(picture.width), static_cast<INT>(picture.height)};
  const WICRect& area = rect != nullptr ? *rect : whole;
  // Negative values must go before the casts below, which would turn them into huge unsigned ones.
  if (area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0) return E_INVALIDARG;
  const auto left = static_cast<std::uint64_t>(area.X);
  const auto top = static_cast<std::uint64_t>(area.Y);
  const auto width = static_cast<std::uint64_t>(area.Width);
  const auto height = static_cast<std::uint64_t>(area.Height);
  if (left + width > picture.width || top + height > picture.height) return E_INVALIDARG;
  // An empty rectangle ends here, before height - 1 could wrap.
  if (width == 0 || height == 0) return S_OK;
  if (stride < width) return E_INVALIDARG;
  // The last row needs only its width: 3 rows of 10 bytes at stride 12 take 12 * 2 + 10 = 34
  // bytes.
  if (std::uint64_t{stride} * (height - 1) + width > bufferSize)
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  for (std::uint64_t y = 0; y < height; ++y)
    std::memcpy(buffer + y * stride, picture.row(static_cast<std::uint32_t>(top + y)) + left,
                static_cast<std::size_t>(width));
  return S_OK;
}

HRESULT copyPicturePalette(const Picture& picture, IWICPalette* palette) {
  if (palette == nullptr) return E_INVALIDARG;
  std::array<WICColor, 256> colours{};
  // Red, green, blue bytes become 0xAARRGGBB: 10, 20, 30 gives 0xFF0A141E.
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0xFF000000u | std::uint32_t{picture.palette[3 * i]} << 16 |
                 std::uint32_t{picture.palette[3 * i + 1]} << 8 | picture.palette[3 * i + 2];
  return palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()));
}
