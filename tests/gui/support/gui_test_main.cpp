// The entry point of the desktop program's test suites: a real QApplication on the offscreen
// platform, set up as the program sets itself up, and file times read in UTC so that the
// expected dates do not depend on the machine's zone. What Qt keeps of its own (the file
// dialog's last folders) goes to a folder of the run's, not into the user's settings.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "gui/program_start.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const QTemporaryDir settings;
  if (settings.isValid()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  QApplication application(argc, argv);
  kavrel::SetUpApplication(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
