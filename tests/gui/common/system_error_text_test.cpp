// The words the windows give a failed file step's code.
#include "gui/common/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/gui/support/qt_printing.h"

namespace kavrel {
namespace {

#ifdef _WIN32
TEST(SystemErrorText, GivesWindowsWordsOrTheNumber) {
  EXPECT_EQ(SystemErrorText(io::kPathNotFound),
            QStringLiteral("The system cannot find the path specified"));
  EXPECT_EQ(SystemErrorText(io::kDiskFull),
            QStringLiteral("There is not enough space on the disk"));
  // A code the file services do not name, as a host layer may pass one on.
  EXPECT_EQ(SystemErrorText(1392), QStringLiteral("Error 1392"));
}
#else
// The C library's words for the errno each code stands for, in whatever language the tests
// run; in the C locale the words every Linux user reads.
TEST(SystemErrorText, GivesTheWordsOfTheSystemItRunsOn) {
  struct Case {
    IoResult code;
    int error;
    const char* inTheCLocale;
  };
  const Case cases[] = {
      {io::kFileNotFound, ENOENT, "No such file or directory"},
      {io::kPathNotFound, ENOENT, "No such file or directory"},
      {io::kAccessDenied, EACCES, "Permission denied"},
      {io::kWriteProtected, EROFS, "Read-only file system"},
      {io::kDiskFull, ENOSPC, "No space left on device"},
      {io::kAlreadyExists, EEXIST, "File exists"},
      {io::kGeneralFailure, EIO, "Input/output error"},
  };
  const bool cLocale =
      QString::fromLocal8Bit(std::strerror(ENOENT)) == QStringLiteral("No such file or directory");
  for (const Case& c : cases) {
    const QString words = SystemErrorText(c.code);
    EXPECT_EQ(words, QString::fromLocal8Bit(std::strerror(c.error))) << c.code;
    if (cLocale) {
      EXPECT_EQ(words, QString::fromLatin1(c.inTheCLocale)) << c.code;
    }
    EXPECT_FALSE(words.contains(QStringLiteral("The system"))) << c.code;
  }
  EXPECT_EQ(SystemErrorText(1392), QStringLiteral("Error 1392"));
}
#endif

}  // namespace
}  // namespace kavrel
