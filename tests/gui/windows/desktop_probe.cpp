// desktop_probe: a small Windows program that a keyboard-driven run of kavrel95.exe asks what
// Windows shows, so that it types into a window only once that window has the keyboard.
//
//   desktop_probe active TITLE SECONDS   waits until the active window's title starts with
//                                        TITLE; exits 0 then, or 1 after SECONDS, saying
//                                        which window is active instead
//   desktop_probe rect TITLE SECONDS     waits for a visible window whose title is TITLE and
//                                        says where it stands: "LEFT TOP WIDTH HEIGHT",
//                                        its frame included, in the desktop's pixels
//
// A title is matched from its start, so that "Select Folder" finds the folder dialog whatever
// the system puts after it. Answers are one line on standard output.
#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string Utf8(const std::wstring& text) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);
  return utf8;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) {
  return text.compare(0, start.size(), start) == 0;
}

std::wstring TitleOf(HWND window) {
  wchar_t title[512] = {};
  if (window != nullptr) ::GetWindowTextW(window, title, 512);
  return title;
}

// Asks `holds` every 50 ms until it holds or `seconds` have passed.
template <typename Condition>
bool WaitFor(double seconds, Condition holds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) {
    std::puts("usage: desktop_probe active|rect TITLE SECONDS");
    return 2;
  }
  const std::wstring command = arguments[1];
  const std::wstring title = arguments[2];
  const double seconds = std::wcstod(arguments[3], nullptr);
  if (command == L"active") {
    if (WaitFor(seconds, [&] { return StartsWith(TitleOf(::GetForegroundWindow()), title); })) {
      std::puts("active");
      return 0;
    }
    std::printf("active instead: \"%s\"\n", Utf8(TitleOf(::GetForegroundWindow())).c_str());
    return 1;
  }
  if (command == L"rect") {
    HWND window = nullptr;
    if (!WaitFor(seconds, [&] {
          window = ::FindWindowW(nullptr, title.c_str());
          return window != nullptr && ::IsWindowVisible(window);
        })) {
      std::puts("no such window");
      return 1;
    }
    RECT rect{};
    ::GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
  }
  std::puts("usage: desktop_probe active|rect TITLE SECONDS");
  return 2;
}
