#include "gui/common/system_shell.h"

#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <shellapi.h>

#include <QString>
#include <QUrl>
#include <QWidget>

namespace kavrel {

namespace {

// The window of `owner`'s top-level window, or none.
HWND OwnerWindow(QWidget* owner) {
  if (owner == nullptr) return nullptr;
  QWidget* window = owner->window();
  return window->internalWinId() != 0 ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

const wchar_t* Wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

}  // namespace

void SystemBeep() { ::MessageBeep(MB_OK); }

void ShowStopMessageBox(QWidget* owner, const QString& title, const QString& text) {
  ::MessageBoxW(OwnerWindow(owner), Wide(text), Wide(title), MB_OK | MB_ICONSTOP);
}

void OpenInShell(QWidget* owner, const QUrl& document) {
  // The address as it was written: "mailto:" and an address, or a web address. No verb: the
  // document's default action.
  const QString address = document.toString(QUrl::FullyEncoded);
  ::ShellExecuteW(OwnerWindow(owner), nullptr, Wide(address), L"", L"", SW_SHOWNORMAL);
}

QColor ApplicationWorkspaceColour() {
  const COLORREF colour = ::GetSysColor(COLOR_APPWORKSPACE);
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace kavrel
