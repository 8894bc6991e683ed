// The words a system gives a failed file step, as the tests expect the windows to show
// them: Windows' own under Windows, the C library's for the errno value elsewhere.
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

namespace kavrel::testing {

inline QString SystemWords([[maybe_unused]] int posixError,
                           [[maybe_unused]] const char* windowsWords) {
#ifdef _WIN32
  return QString::fromLatin1(windowsWords);
#else
  return QString::fromLocal8Bit(std::strerror(posixError));
#endif
}

}  // namespace kavrel::testing
