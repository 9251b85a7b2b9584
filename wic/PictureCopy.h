// A decoded picture (palette indices and its 256 colours) handed to WIC
// callers: any rectangle of it into the caller's buffer at the caller's
// stride, and its palette into an IWICPalette.
#pragma once

#include <wincodec.h>

#include "hostlib/Picture.h"

// E_POINTER without a buffer; E_INVALIDARG for a rectangle outside the
// picture or a stride shorter than its rows;
// WINCODEC_ERR_INSUFFICIENTBUFFER when the rows at that stride do not fit
// bufferSize bytes. The bytes between rows are left as they were.
HRESULT copyPicturePixels(const Picture& picture, const WICRect* rect, UINT stride, UINT bufferSize,
                          BYTE* buffer);
// All 256 colours, opaque.
HRESULT copyPicturePalette(const Picture& picture, IWICPalette* palette);
