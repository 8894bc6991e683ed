// win32_probe: a small Windows program that the Wine tests run beside kavrel32.exe, to look
// at files and folders as Windows sees them and to hold folder locks of the Win32 layer.
//
//   win32_probe hold FOLDER            takes the folder's lock, says "held", keeps it until
//                                      its standard input ends or gives a line, then ends
//   win32_probe try FOLDER WAIT-MS     takes the lock waiting at most WAIT-MS, says what came
//                                      of it ("held", "unlocked" or "busy CODE") and ends
//   win32_probe attributes PATH        the attribute bits of PATH in hexadecimal
//   win32_probe set-attributes PATH HEX
//   win32_probe short PATH             the short (8.3) form of PATH
//   win32_probe codepage               the ANSI code page
//   win32_probe open PATH SHARE        opens PATH for reading, sharing it as SHARE says (any of
//                                      r, w and d: read, write, delete; "-" for none), as a
//                                      viewer holds a photo; says "open" (or "failed CODE") and
//                                      keeps it open until its standard input ends or gives a
//                                      line
//
// Every answer is one line of UTF-8 on standard output.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_file_services.h"

namespace {

using kavrel::win32::Utf16FromUtf8;
using kavrel::win32::Utf8FromUtf16;

std::string Utf8(const wchar_t* text) {
  return Utf8FromUtf16(std::u16string(text, text + std::wcslen(text)));
}

std::wstring Wide(const std::string& text) {
  const std::optional<std::u16string> units = Utf16FromUtf8(text);
  return units ? std::wstring(units->begin(), units->end()) : std::wstring();
}

void Say(kavrel::StandardOutput& out, const std::string& line) { out.Write(line + "\n"); }

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lX", value);
  return text;
}

std::string LockOutcome(const kavrel::LockResult& result) {
  if (result.code != kavrel::io::kOk) return "busy " + std::to_string(result.code);
  return result.lock ? "held" : "unlocked";
}

// Waits until standard input gives a line or ends.
void WaitForInput() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
  }
}

int Run(const std::vector<std::string>& args, kavrel::StandardOutput& out) {
  const std::string command = args.size() > 1 ? args[1] : "";
  if (command == "hold" && args.size() == 3) {
    kavrel::Win32FileServices files;
    const kavrel::LockResult result = files.LockFolder(args[2]);
    Say(out, LockOutcome(result));
    WaitForInput();
    return 0;
  }
  if (command == "try" && args.size() == 4) {
    kavrel::Win32FileServices files(std::chrono::milliseconds(std::atoi(args[3].c_str())));
    Say(out, LockOutcome(files.LockFolder(args[2])));
    return 0;
  }
  if (command == "attributes" && args.size() == 3) {
    const DWORD attributes = ::GetFileAttributesW(Wide(args[2]).c_str());
    Say(out, attributes == INVALID_FILE_ATTRIBUTES ? "none " + std::to_string(::GetLastError())
                                                   : Hex(attributes));
    return 0;
  }
  if (command == "set-attributes" && args.size() == 4) {
    const auto attributes = static_cast<DWORD>(std::strtoul(args[3].c_str(), nullptr, 16));
    Say(out, ::SetFileAttributesW(Wide(args[2]).c_str(), attributes)
                 ? "set"
                 : "failed " + std::to_string(::GetLastError()));
    return 0;
  }
  if (command == "short" && args.size() == 3) {
    wchar_t shortPath[MAX_PATH];
    const DWORD length = ::GetShortPathNameW(Wide(args[2]).c_str(), shortPath, MAX_PATH);
    Say(out, length > 0 && length < MAX_PATH ? Utf8(shortPath)
                                             : "failed " + std::to_string(::GetLastError()));
    return 0;
  }
  if (command == "open" && args.size() == 4) {
    DWORD share = 0;
    for (const char mode : args[3]) {
      if (mode == 'r') share |= FILE_SHARE_READ;
      if (mode == 'w') share |= FILE_SHARE_WRITE;
      if (mode == 'd') share |= FILE_SHARE_DELETE;
    }
    HANDLE file = ::CreateFileW(Wide(args[2]).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Say(out, "failed " + std::to_string(::GetLastError()));
      return 0;
    }
    Say(out, "open");
    WaitForInput();
    ::CloseHandle(file);
    return 0;
  }
  if (command == "codepage" && args.size() == 2) {
    Say(out, std::to_string(::GetACP()));
    return 0;
  }
  Say(out, "usage: win32_probe hold|try|attributes|set-attributes|short|codepage|open ...");
  return 2;
}

}  // namespace

int main() {
  kavrel::Win32StandardOutput out;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return Run(args, out);
}
