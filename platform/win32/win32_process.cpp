#include "platform/win32/win32_process.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

namespace kavrel {

std::string_view ProcessCommandLine() {
  const char* line = ::GetCommandLineA();
  return line != nullptr ? std::string_view(line) : std::string_view();
}

void EndProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace kavrel
