// Small writes and removals under HKEY_LOCAL_MACHINE for the codec's
// registration, each answering an HRESULT. Paths are relative to HKLM.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace registry {

HRESULT setString(const std::wstring& path, const wchar_t* name, const std::wstring& value);
HRESULT setDword(const std::wstring& path, const wchar_t* name, DWORD value);
HRESULT setBinary(const std::wstring& path, const wchar_t* name,
                  std::initializer_list<std::uint8_t> bytes);
HRESULT createKey(const std::wstring& path);
// Sets the string only where the value is absent; answers S_OK either way.
HRESULT setStringIfAbsent(const std::wstring& path, const wchar_t* name, const std::wstring& value);

// Removes the key and everything under it; S_OK when it was not there.
HRESULT removeTree(const std::wstring& path);
// Removes the value only while it still holds the string given.
HRESULT removeValueIfEqual(const std::wstring& path, const wchar_t* name,
                           const std::wstring& value);
// Removes the key (and all under it) only while its default value is the
// string given.
HRESULT removeTreeIfDefault(const std::wstring& path, const std::wstring& value);
// Removes the key and then each parent up to, not including, stop, as
// long as each is left with neither values nor subkeys.
void removeEmptyKeys(std::wstring path, const std::wstring& stop);

}  // namespace registry
