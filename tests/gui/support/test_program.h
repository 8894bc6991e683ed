// What every test program of the desktop program does around its tests: the offscreen
// platform unless the run asks for a display, file times read in UTC so that the expected
// dates do not depend on the machine's zone, a folder of the run's for what Qt keeps of its
// own (the file dialog's last folders) instead of the user's settings, and an application
// object set up as the program sets itself up. On Windows the offscreen platform draws text
// with the system's fonts, from the Fonts folder of Windows.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kavrel::testing {

// Runs the program's tests in an `Application` (QGuiApplication, QApplication) that `setUp`
// prepares.
template <typename Application, typename SetUp>
int RunGuiTests(int argc, char** argv, SetUp setUp) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TZ", "UTC");
#ifdef _WIN32
  _tzset();
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
    qputenv(
        "QT_QPA_FONTDIR",
        QFile::encodeName(QDir(qEnvironmentVariable("WINDIR")).filePath(QStringLiteral("Fonts"))));
  }
#else
  ::tzset();
#endif
  const QTemporaryDir settings;
  if (settings.isValid()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
  Application application(argc, argv);
  setUp(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace kavrel::testing
