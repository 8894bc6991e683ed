// What every test program of the desktop program sets up before its application object: the
// offscreen platform unless the run asks for a display, file times read in UTC so that the
// expected dates do not depend on the machine's zone, and a folder of the run's for what Qt
// keeps of its own (the file dialog's last folders), not the user's settings.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace kavrel::testing {

class TestEnvironment {
 public:
  TestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    if (settings_.isValid()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_.path()));
  }

 private:
  const QTemporaryDir settings_;
};

}  // namespace kavrel::testing
