// The help file the build puts beside kavrel95, found from the test program's folder (the
// build gives its place relative to that folder, KAVREL_BUILT_HELP_FILE).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace kavrel::testing {

inline QString BuiltHelpFile() {
  return QDir::toNativeSeparators(
      QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral(KAVREL_BUILT_HELP_FILE))));
}

}  // namespace kavrel::testing
