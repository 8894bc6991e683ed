/*
 * Thin wrappers over Win32 process calls, which keep no state of their own.
 */
#include "platform/win32/win32_process.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <cwchar>

#include "platform/win32/utf16_text.h"

namespace kavrel {

std::string ProcessCommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  if (line == nullptr) return {};
  // Copies unit by unit from wchar_t to char16_t, which loses nothing because both are 16 bits
  // wide on Windows.
  return win32::Utf8FromUtf16(std::u16string(line, line + std::wcslen(line)));
}

void EndProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

void PrepareProcess() { ::SetErrorMode(SEM_FAILCRITICALERRORS); }

}  // namespace kavrel
