// The entry point of the suite of what kavrel95 does with Windows itself: its windows on the
// windows platform, with window handles of their own, OLE and the shell.
//
// Run with `--record-shell-open FILE DOCUMENT`, the program writes DOCUMENT into FILE as UTF-8
// and ends: the tests register it as the program the shell opens web and mail addresses with.
#include <QApplication>
#include <QFile>

#include "platform/win32/windows_header.h"

// After windows.h, which it needs.
#include <ole2.h>

#include <cstring>

#include "gui/program_start.h"
#include "tests/gui/support/test_program.h"
#include "tests/gui/windows/shell_recorder.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kavrel::testing::kRecordShellOpen) == 0) {
    return kavrel::testing::RecordShellOpen() ? 0 : 1;
  }
  // Drag and drop and the shell want OLE on the thread the windows live on.
  if (FAILED(::OleInitialize(nullptr))) return 1;
  qputenv("QT_QPA_PLATFORM", "windows");
  const int status =
      kavrel::testing::RunGuiTests<QApplication>(argc, argv, kavrel::SetUpApplication);
  ::OleUninitialize();
  return status;
}
