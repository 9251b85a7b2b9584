/*
 * Reads, writes and deletes registry keys and values under HKEY_LOCAL_MACHINE, turning Win32
 * status codes into HRESULTs. Writers go through a short-lived WritableKey that creates the key,
 * holds it for one operation and closes it. Conditional functions first read the current string
 * with readString, then decide whether to write or delete. No state is kept between calls, and a
 * removal that finds its target already missing succeeds, so it can be repeated.
 */
#include "wic/Registry.h"

#include <vector>

namespace registry {
namespace {

// Failures become failing HRESULTs that keep the Win32 code in the low word: ERROR_ACCESS_DENIED
// (5) gives 0x80070005.
HRESULT fromWin32(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// The key opened (created when absent) for writing.
class WritableKey {
 public:
  // A failure here is kept in status rather than thrown, and set() or opened() reports it later.
  explicit WritableKey(const std::wstring& path) {
    status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                             &key, nullptr);
  }
  // The handle has a single owner; a copy would close it twice.
  WritableKey(const WritableKey&) = delete;
  WritableKey& operator=(const WritableKey&) = delete;
  ~WritableKey() {
    if (status == ERROR_SUCCESS) RegCloseKey(key);
  }
  HRESULT set(const wchar_t* name, DWORD type, const void* data, std::size_t bytes) {
    if (status != ERROR_SUCCESS) return fromWin32(status);
    return fromWin32(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data),
                                    static_cast<DWORD>(bytes)));
  }
  HRESULT opened() const { return fromWin32(status); }

 private:
  HKEY key = nullptr;
  LSTATUS status = ERROR_INVALID_HANDLE;
};

// The string value, false when absent or not a string.
bool readString(const std::wstring& path, const wchar_t* name, std::wstring& value) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, &type, nullptr, &bytes) !=
      ERROR_SUCCESS)
    return false;
  // The first call gave the size in bytes. "abc" with its terminator takes 8 bytes, so 5
  // characters are allocated, the spare one staying zero. If the value outgrows this before the
  // second call, that call fails and the answer is false.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, &type, text.data(),
                   &bytes) != ERROR_SUCCESS)
    return false;
  // Copies up to the first null, so the terminator and spare character stay out of the string.
  value.assign(text.data());
  return true;
}

bool gone(LSTATUS status) {
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
         status == ERROR_PATH_NOT_FOUND;
}

}  // namespace

HRESULT setString(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  WritableKey key(path);
  // REG_SZ data is counted in bytes with its terminator: "abc" is stored as 8 bytes.
  return key.set(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

HRESULT setDword(const std::wstring& path, const wchar_t* name, DWORD value) {
  WritableKey key(path);
  return key.set(name, REG_DWORD, &value, sizeof value);
}

HRESULT setBinary(const std::wstring& path, const wchar_t* name,
                  std::initializer_list<std::uint8_t> bytes) {
  WritableKey key(path);
  return key.set(name, REG_BINARY, bytes.begin(), bytes.size());
}

HRESULT createKey(const std::wstring& path) { return WritableKey(path).opened(); }

HRESULT setStringIfAbsent(const std::wstring& path, const wchar_t* name,
                          const std::wstring& value) {
  std::wstring present;
  // An empty string counts as present and is kept.
  if (readString(path, name, present)) return S_OK;
  return setString(path, name, value);
}

HRESULT removeTree(const std::wstring& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (!gone(status)) return fromWin32(status);
  // Covers the named key itself; if the tree deletion already took it, "not found" counts as
  // success.
  const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return gone(removed) ? S_OK : fromWin32(removed);
}

HRESULT removeValueIfEqual(const std::wstring& path, const wchar_t* name,
                           const std::wstring& value) {
  std::wstring present;
  // The comparison ignores case, so a path differing only in letter case still matches.
  if (!readString(path, name, present) || _wcsicmp(present.c_str(), value.c_str()) != 0)
    return S_OK;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return S_OK;
  const LSTATUS status = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return gone(status) ? S_OK : fromWin32(status);
}

HRESULT removeTreeIfDefault(const std::wstring& path, const std::wstring& value) {
  std::wstring present;
  // A null name reads the key's default value.
  if (!readString(path, nullptr, present) || _wcsicmp(present.c_str(), value.c_str()) != 0)
    return S_OK;
  return removeTree(path);
}

void removeEmptyKeys(std::wstring path, const std::wstring& stop) {
  // With path A\B\C and stop A, this tries A\B\C, then A\B, and ends once path is no longer than
  // stop. A path that doesn't begin with stop is left alone.
  while (path.size() > stop.size() && path.compare(0, stop.size(), stop) == 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD subkeys = 0;
      DWORD values = 0;
      const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                              nullptr, &values, nullptr, nullptr, nullptr, nullptr);
      RegCloseKey(key);
      // Values must be checked too, since RegDeleteKeyW refuses only keys with subkeys. A key that
      // stays is a subkey of its parent, so climbing further would be pointless.
      if (status != ERROR_SUCCESS || subkeys != 0 || values != 0) return;
      if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS) return;
    }
    // A key that could not be opened also gets here, so a missing leaf doesn't keep its empty
    // parents from being removed.
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return;
    path.resize(slash);
  }
}

}  // namespace registry
