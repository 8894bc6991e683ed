#include "gui/main_window/file_type_icon.h"

#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <shellapi.h>

#include <QImage>
#include <QPixmap>

#include <string>

namespace kavrel {

namespace {

// The default value of the key HKEY_CLASSES_ROOT\`key`, read only: empty when the key does
// not open or has no such text.
std::wstring ClassesRootText(const std::wstring& key) {
  // Either kind of text, as stored: the shell expands what it reads itself.
  constexpr DWORD kText = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, kText, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, kText, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
    return {};
  }
  text.resize(::wcsnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

// The registry says whether the .jpg file type has an icon: the type's class, then the
// class's DefaultIcon. Where it has, the picture is the one the shell shows for .jpg files
// (SHGetFileInfoW): it reads that icon location as Windows writes it today, with
// environment variables and resource numbers, and honours the user's own choice of program.
QIcon JpegFileTypeIcon(const QIcon& builtIn) {
  const std::wstring typeClass = ClassesRootText(L".jpg");
  if (typeClass.empty() || ClassesRootText(typeClass + L"\\DefaultIcon").empty()) return builtIn;

  SHFILEINFOW info{};
  if (::SHGetFileInfoW(L".jpg", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                       SHGFI_ICON | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES) == 0 ||
      info.hIcon == nullptr) {
    return builtIn;
  }
  const QImage picture = QImage::fromHICON(info.hIcon);
  ::DestroyIcon(info.hIcon);
  // An icon the shell cannot hand over leaves the built-in one, never an empty place.
  return picture.isNull() ? builtIn : QIcon(QPixmap::fromImage(picture));
}

}  // namespace kavrel
