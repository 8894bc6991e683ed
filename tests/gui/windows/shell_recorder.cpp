#include "tests/gui/windows/shell_recorder.h"

#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <shellapi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace kavrel::testing {

bool RecordShellOpen() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool written = false;
  if (count == 4) {
    QFile file(QString::fromWCharArray(arguments[2]));
    written = file.open(QIODevice::WriteOnly) &&
              file.write(QString::fromWCharArray(arguments[3]).toUtf8()) >= 0;
  }
  ::LocalFree(arguments);
  return written;
}

ShellRecorder::ShellRecorder(const std::wstring& scheme, QString file) : file_(std::move(file)) {
  // The key of a URL scheme ("URL Protocol"), and the command of its open verb, which the
  // shell hands the document as %1.
  const std::wstring program =
      QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
  const std::wstring command = L"\"" + program + L"\" " +
                               QString::fromLatin1(kRecordShellOpen).toStdWString() + L" \"" +
                               QDir::toNativeSeparators(file_).toStdWString() + L"\" \"%1\"";
  claimed_ = classes_.Set(scheme, L"URL:" + scheme) && classes_.Set(scheme, L"", L"URL Protocol") &&
             classes_.Set(scheme + L"\\shell\\open\\command", command);
}

QString ShellRecorder::Recorded() const {
  QFile file(file_);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace kavrel::testing
