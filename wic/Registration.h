// What DllRegisterServer writes and DllUnregisterServer removes, under
// HKEY_LOCAL_MACHINE (the machine's WIC codecs; regsvr32 runs elevated):
//
// - the decoder's class, with the values WIC reads to find and describe a
//   codec: the container format, vendor, version, file extensions
//   (.fli .flc .cel), MIME type, the pixel format served (8bpp indexed),
//   animation and several frames, and the byte patterns it is found by:
//   the magic word at offset 4, 0xAF11 (FLI) or 0xAF12 (FLC), masked whole;
//   the in-process server, ThreadingModel Both;
// - the decoder in WIC's decoder category;
// - for each extension, the shell's keys that make Explorer draw
//   thumbnails through the photo thumbnail provider (which decodes with
//   WIC), give it the photo property handler, list Windows Photo Viewer
//   under Open with and its preview verb, and mark the type a picture.
//
// The class and category keys are the codec's own and go whole. The
// shell's keys are shared with whatever else handles the extensions: a
// value is written only where none is set (or added beside the others) and
// removed only while it still holds what the codec wrote.
#pragma once

#include <windows.h>

#include <string>

HRESULT registerCodec(const std::wstring& dllPath);
HRESULT unregisterCodec();
