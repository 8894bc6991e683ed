/*
 * Puts string values into HKEY_CLASSES_ROOT and later undoes it. Before each write, Set notes the
 * first missing key on the path and the value's present text; the destructor replays these notes,
 * values first and then whole made keys. Both end by telling the shell, so that it rereads its
 * file types.
 */
#include "tests/gui/windows/classes_root_values.h"

#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <shlobj.h>

#include <algorithm>

namespace kavrel::testing {

namespace {

const wchar_t* NameOrDefault(const std::wstring& name) {
  return name.empty() ? nullptr : name.c_str();
}

std::optional<std::wstring> ReadText(const std::wstring& path, const std::wstring& name) {
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), NameOrDefault(name), RRF_RT_REG_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The byte count covers the terminator, and one character more is spare: "abc" reports 8 bytes,
  // so the buffer gets 5 characters and the second call is offered 10 bytes.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), NameOrDefault(name), RRF_RT_REG_SZ, nullptr,
                     text.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Drops the terminator and the spare character, so "abc" comes back with length 3.
  text.resize(::wcsnlen(text.c_str(), text.size()));
  return text;
}

bool WriteText(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size stored with a REG_SZ value includes its terminator: 8 bytes for "abc".
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const bool written =
      ::RegSetValueExW(key, NameOrDefault(name), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return written;
}

// The shell keeps what it read of file types; it reads them again once told they changed.
void TellTheShell() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

bool ClassesRootValues::Exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

bool ClassesRootValues::Set(const std::wstring& path, const std::wstring& text,
                            const std::wstring& name) {
  // The first key on the way that is not there yet goes again with all it holds.
  for (std::size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
    // Without a further backslash `end` is npos and the prefix is the whole path, so the last key
    // is checked too. If "mailto" exists but "mailto\\shell" does not, "mailto\\shell" is noted
    // and the search stops.
    const std::wstring prefix = path.substr(0, end);
    if (!Exists(prefix)) {
      if (std::find(madeKeys_.begin(), madeKeys_.end(), prefix) == madeKeys_.end()) {
        madeKeys_.push_back(prefix);
      }
      break;
    }
    if (end == std::wstring::npos) break;
  }
  // Must come before the write, which would replace the text to be kept.
  values_.push_back({path, name, ReadText(path, name)});
  const bool written = WriteText(path, name, text);
  TellTheShell();
  return written;
}

ClassesRootValues::~ClassesRootValues() {
  // Newest first, so that a value set twice ends with the text it had before the first Set.
  for (auto value = values_.rbegin(); value != values_.rend(); ++value) {
    if (value->text) {
      WriteText(value->path, value->name, *value->text);
    } else if (HKEY key = nullptr; ::RegOpenKeyExW(HKEY_CLASSES_ROOT, value->path.c_str(), 0,
                                                   KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key, NameOrDefault(value->name));
      ::RegCloseKey(key);
    }
  }
  for (const std::wstring& made : madeKeys_) ::RegDeleteTreeW(HKEY_CLASSES_ROOT, made.c_str());
  if (!values_.empty()) TellTheShell();
}

}  // namespace kavrel::testing
