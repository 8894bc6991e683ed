/*
 * Looks for Qt's key at construction and, if it was absent, deletes it and its subkey at
 * destruction when empty, so the object must be made before the first file dialog and outlive the
 * last.
 */
#include "gui/standard_dialogs/dialog_traces.h"

#include "platform/win32/windows_header.h"

namespace kavrel {

namespace {

constexpr const wchar_t* kQtKey = L"Software\\QtProject";
constexpr const wchar_t* kDefaultsKey = L"Software\\QtProject\\OrganizationDefaults";

bool KeyExists(const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// Removes the key `name` when it holds no values and no keys; a key with anything in it stays.
void RemoveIfEmpty(const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD keys = 0;
  DWORD values = 0;
  const LONG read = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                       &values, nullptr, nullptr, nullptr, nullptr);
  ::RegCloseKey(key);
  // A failed query can leave both counts at 0, so its result is checked before they are taken to
  // mean empty.
  if (read == ERROR_SUCCESS && keys == 0 && values == 0) ::RegDeleteKeyW(HKEY_CURRENT_USER, name);
}

}  // namespace

FileDialogTraces::FileDialogTraces() : existedAtStart_(KeyExists(kQtKey)) {}

FileDialogTraces::~FileDialogTraces() {
  if (existedAtStart_) return;
  // Subkey first: while it exists, the parent counts 1 key and would stay.
  RemoveIfEmpty(kDefaultsKey);
  RemoveIfEmpty(kQtKey);
}

}  // namespace kavrel
