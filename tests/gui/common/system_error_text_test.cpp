// The words the windows give a failed file step's code.
#include "gui/common/system_error_text.h"

#include <gtest/gtest.h>

#include "tests/gui/support/qt_printing.h"

namespace kavrel {
namespace {

TEST(SystemErrorText, GivesTheSystemsWordsOrTheNumber) {
  EXPECT_EQ(SystemErrorText(io::kPathNotFound),
            QStringLiteral("The system cannot find the path specified"));
  EXPECT_EQ(SystemErrorText(io::kDiskFull),
            QStringLiteral("There is not enough space on the disk"));
  // A code the file services do not name, as a host layer may pass one on.
  EXPECT_EQ(SystemErrorText(1392), QStringLiteral("Error 1392"));
}

}  // namespace
}  // namespace kavrel
