// The codec's own identifiers, generated once and never to change: a
// registered decoder is found by them, and a changed one would leave the
// old registration behind on every machine that had it.
#pragma once

#include <windows.h>

// The decoder's class.
inline constexpr CLSID kFlicDecoderClsid = {
    0x7954e339, 0x8bb8, 0x4253, {0xb9, 0xc1, 0xcd, 0x6d, 0x21, 0x47, 0xf4, 0x7c}};
// The container format FLIC files decode as.
inline constexpr GUID kFlicContainerFormat = {
    0xa122e5dc, 0xae66, 0x4982, {0x8f, 0x89, 0xa0, 0x0f, 0xbf, 0x92, 0xfc, 0x7a}};
// The vendor the decoder is registered under.
inline constexpr GUID kFlicVendor = {
    0x426e97f9, 0xc451, 0x4857, {0x82, 0xc5, 0xe9, 0x11, 0x4c, 0x67, 0x66, 0x4e}};

inline constexpr wchar_t kFlicDecoderClsidText[] = L"{7954E339-8BB8-4253-B9C1-CD6D2147F47C}";
inline constexpr wchar_t kFlicContainerFormatText[] = L"{A122E5DC-AE66-4982-8F89-A00FBF92FC7A}";
inline constexpr wchar_t kFlicVendorText[] = L"{426E97F9-C451-4857-82C5-E9114C67664E}";
