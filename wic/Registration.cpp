/*
 * Writes and removes the registry entries through which WIC finds the decoder and the shell treats
 * FLIC files as pictures. registerCodec writes the decoder's class first, then the shell entries
 * of each extension, and undoes everything if a step fails. The class keys belong to the codec and
 * are removed whole, while the shell entries sit in places shared with other programs, so they are
 * written only where absent and removed only where they still hold the codec's value. Both
 * directions build their paths with the same helpers, which keeps them in step.
 */
#include "wic/Registration.h"

#include <wincodec.h>

#include <array>

#include "wic/FlicWicIds.h"
#include "wic/Registry.h"

#ifndef FLIC_WIC_VERSION
#error "the build gives the codec's version as FLIC_WIC_VERSION"
#endif

namespace {

constexpr wchar_t kClasses[] = L"SOFTWARE\\Classes";
constexpr wchar_t kFriendlyName[] = L"FLIC Decoder";
constexpr wchar_t kMimeType[] = L"video/x-flic";
// The shell entries are written and removed for each extension in this list. The FileExtensions
// string in registerClass repeats it, so the two must change together.
constexpr std::array<const wchar_t*, 3> kExtensions = {L".fli", L".flc", L".cel"};

// The shell's own handlers the extensions are pointed at.
constexpr wchar_t kThumbnailHandlerSlot[] = L"{E357FCCD-A995-4576-B01F-234630154E96}";
// These values are both written by registerShell and compared by unregisterShell. After a change
// here, unregistering would no longer recognise the entries that an earlier registration wrote.
constexpr wchar_t kPhotoThumbnailProvider[] = L"{C7657C4A-9F68-40FA-A4DF-96BC08EB3551}";
constexpr wchar_t kPhotoPropertyHandler[] = L"{A38B883C-1682-497E-97B0-0A3A9E801682}";
constexpr wchar_t kImagePreviewVerb[] = L"{FFE2A43C-56B9-4BF5-9A79-CC6D4285608A}";
constexpr wchar_t kPhotoViewerAssociation[] = L"PhotoViewer.FileAssoc.Tiff";

constexpr wchar_t kPropertyHandlers[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
// In this key and the Photo Viewer one below, an extension is the name of a value, not of a
// subkey. Unregistering therefore removes single values and leaves the shared keys alone.
constexpr wchar_t kKindMap[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap";
constexpr wchar_t kPhotoViewerAssociations[] =
    L"SOFTWARE\\Microsoft\\Windows Photo Viewer\\Capabilities\\FileAssociations";

std::wstring classKey() { return std::wstring(kClasses) + L"\\CLSID\\" + kFlicDecoderClsidText; }

std::wstring guidText(const GUID& guid) {
  // A GUID's text is 38 characters with its braces and dashes, 39 with the terminating zero, so it
  // fits.
  std::array<wchar_t, 40> text{};
  StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// WIC finds decoders by listing the Instance keys of its decoder category, so the class key alone
// would not make the codec known.
std::wstring categoryEntryKey() {
  return std::wstring(kClasses) + L"\\CLSID\\" + guidText(CATID_WICBitmapDecoders) +
         L"\\Instance\\" + kFlicDecoderClsidText;
}

std::wstring extensionKey(const wchar_t* extension) {
  return std::wstring(kClasses) + L"\\" + extension;
}
std::wstring thumbnailKey(const wchar_t* extension) {
  return extensionKey(extension) + L"\\ShellEx\\" + kThumbnailHandlerSlot;
}
// Entries under SystemFileAssociations apply to an extension whichever program is its default,
// unlike those under the program's own class.
std::wstring associationsKey(const wchar_t* extension) {
  return std::wstring(kClasses) + L"\\SystemFileAssociations\\" + extension;
}
std::wstring previewVerbKey(const wchar_t* extension) {
  return associationsKey(extension) + L"\\ShellEx\\ContextMenuHandlers\\ShellImagePreview";
}
std::wstring openWithKey(const wchar_t* extension) {
  return associationsKey(extension) + L"\\OpenWithList\\PhotoViewer.dll";
}
std::wstring propertyHandlerKey(const wchar_t* extension) {
  return std::wstring(kPropertyHandlers) + L"\\" + extension;
}

// Stops at the first failure.
class Steps {
 public:
  // Keeps the first failure and ignores the results after it. The argument is evaluated before the
  // call, so the later calls of a chain still run; only their results are dropped.
  Steps& then(HRESULT result) {
    if (SUCCEEDED(outcome)) outcome = result;
    return *this;
  }
  HRESULT result() const { return outcome; }

 private:
  HRESULT outcome = S_OK;
};

HRESULT registerClass(const std::wstring& dllPath) {
  const std::wstring key = classKey();
  const std::wstring server = key + L"\\InprocServer32";
  const std::wstring patterns = key + L"\\Patterns";
  Steps steps;
  // A null value name means the key's default value, which under InprocServer32 is the DLL's path.
  // ThreadingModel Both lets single-threaded and multithreaded apartments create the decoder
  // directly, without a proxy. For the patterns, WIC compares the file's bytes at Position under
  // Mask: a file with 12 AF at bytes 4 and 5 matches pattern 1.
  steps.then(registry::setString(key, nullptr, kFriendlyName))
      .then(registry::setString(key, L"FriendlyName", kFriendlyName))
      .then(registry::setString(key, L"Author", L"The FLIC toolkit's developers"))
      .then(registry::setString(key, L"Vendor", kFlicVendorText))
      .then(registry::setString(key, L"Version", FLIC_WIC_VERSION))
      .then(registry::setString(key, L"SpecVersion", L"1.0.0.0"))
      .then(registry::setString(key, L"ColorManagementVersion", L"1.0.0.0"))
      .then(registry::setString(key, L"ContainerFormat", kFlicContainerFormatText))
      .then(registry::setString(key, L"FileExtensions", L".fli,.flc,.cel"))
      .then(registry::setString(key, L"MimeTypes", kMimeType))
      .then(registry::setDword(key, L"SupportAnimation", 1))
      .then(registry::setDword(key, L"SupportMultiframe", 1))
      .then(registry::setDword(key, L"SupportLossless", 1))
      .then(registry::setDword(key, L"SupportChromakey", 0))
      .then(registry::setString(server, nullptr, dllPath))
      .then(registry::setString(server, L"ThreadingModel", L"Both"))
      .then(registry::createKey(key + L"\\Formats\\" + guidText(GUID_WICPixelFormat8bppIndexed)))
      // The magic word at offset 4, little endian: 0xAF11 FLI, 0xAF12 FLC.
      .then(registry::setDword(patterns + L"\\0", L"Position", 4))
      .then(registry::setDword(patterns + L"\\0", L"Length", 2))
      .then(registry::setBinary(patterns + L"\\0", L"Pattern", {0x11, 0xAF}))
      .then(registry::setBinary(patterns + L"\\0", L"Mask", {0xFF, 0xFF}))
      .then(registry::setDword(patterns + L"\\1", L"Position", 4))
      .then(registry::setDword(patterns + L"\\1", L"Length", 2))
      .then(registry::setBinary(patterns + L"\\1", L"Pattern", {0x12, 0xAF}))
      .then(registry::setBinary(patterns + L"\\1", L"Mask", {0xFF, 0xFF}));
  const std::wstring entry = categoryEntryKey();
  steps.then(registry::setString(entry, L"CLSID", kFlicDecoderClsidText))
      .then(registry::setString(entry, L"FriendlyName", kFriendlyName));
  return steps.result();
}

HRESULT registerShell(const wchar_t* extension) {
  Steps steps;
  // The open-with key holds no value, since its presence is the whole entry; the others are values
  // that unregisterShell can compare.
  steps.then(registry::setStringIfAbsent(extensionKey(extension), L"Content Type", kMimeType))
      .then(registry::setStringIfAbsent(extensionKey(extension), L"PerceivedType", L"image"))
      .then(registry::setStringIfAbsent(thumbnailKey(extension), nullptr, kPhotoThumbnailProvider))
      .then(registry::setStringIfAbsent(propertyHandlerKey(extension), nullptr,
                                        kPhotoPropertyHandler))
      .then(registry::setStringIfAbsent(previewVerbKey(extension), nullptr, kImagePreviewVerb))
      .then(registry::createKey(openWithKey(extension)))
      .then(registry::setStringIfAbsent(kKindMap, extension, L"picture"))
      .then(registry::setStringIfAbsent(kPhotoViewerAssociations, extension,
                                        kPhotoViewerAssociation));
  return steps.result();
}

// No result is looked at here, so one entry that cannot be removed does not keep the others from
// being tried.
void unregisterShell(const wchar_t* extension) {
  const std::wstring classes = kClasses;
  // The order runs from the inside out: the handler, the ShellEx key above it, the extension's
  // values, then the extension's key. A key can only be found empty once what it held is gone.
  registry::removeTreeIfDefault(thumbnailKey(extension), kPhotoThumbnailProvider);
  registry::removeEmptyKeys(extensionKey(extension) + L"\\ShellEx", classes);
  registry::removeValueIfEqual(extensionKey(extension), L"Content Type", kMimeType);
  registry::removeValueIfEqual(extensionKey(extension), L"PerceivedType", L"image");
  registry::removeEmptyKeys(extensionKey(extension), classes);
  registry::removeTreeIfDefault(propertyHandlerKey(extension), kPhotoPropertyHandler);
  registry::removeTreeIfDefault(previewVerbKey(extension), kImagePreviewVerb);
  const std::wstring associations = classes + L"\\SystemFileAssociations";
  registry::removeEmptyKeys(openWithKey(extension), associations);
  // Comes after the preview verb's removal above, which may leave this key empty.
  registry::removeEmptyKeys(associationsKey(extension) + L"\\ShellEx\\ContextMenuHandlers",
                            associations);
  registry::removeValueIfEqual(kKindMap, extension, L"picture");
  registry::removeValueIfEqual(kPhotoViewerAssociations, extension, kPhotoViewerAssociation);
}

}  // namespace

HRESULT registerCodec(const std::wstring& dllPath) {
  HRESULT result = registerClass(dllPath);
  for (const wchar_t* extension : kExtensions)
    if (SUCCEEDED(result)) result = registerShell(extension);
  // The result of the undo is dropped, so the caller gets the failure that caused it. An earlier
  // registration of the codec goes too, because the class keys are removed whole.
  if (FAILED(result)) unregisterCodec();  // leave no half registration behind
  return result;
}

HRESULT unregisterCodec() {
  for (const wchar_t* extension : kExtensions) unregisterShell(extension);
  // Both trees are tried before either result is judged, and if both fail the category entry's
  // failure is returned. Removing that entry first means WIC is not left listing a decoder whose
  // class is already gone.
  const HRESULT entry = registry::removeTree(categoryEntryKey());
  const HRESULT owned = registry::removeTree(classKey());
  return FAILED(entry) ? entry : owned;
}
