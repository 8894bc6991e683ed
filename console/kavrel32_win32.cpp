// kavrel32 for Windows: cleans every JPEG file matching one name or wildcard mask, in place,
// keeping the unaltered file beside it under its backup name.
//
//   kavrel32 *.jpg
//   kavrel32 "C:\My Photos\*.jpg"
//
// Only the first parameter of the command line is read; the program matches the mask
// itself, in the folder it names ('\' or '/' between folders, or a drive: P:*.jpg). Names
// may be in any script: they go to the system as wide characters, never through the ANSI
// code page.
#include "console/batch_driver.h"
#include "console/command_line.h"
#include "console/console_reporter.h"
#include "platform/win32/win32_file_services.h"
#include "platform/win32/win32_process.h"

int main() {
  // Standard output is looked at before any file is opened: a handle that was not open at
  // the start is never written to, whatever the program opens later.
  kavrel::Win32StandardOutput output;
  kavrel::Win32FileServices files;
  kavrel::ConsoleReporter reporter(output);
  const int exitCode = kavrel::RunConsoleBatch(
      kavrel::kKavrel32, kavrel::FirstWin32Parameter(kavrel::ProcessCommandLine()), files,
      reporter);
  kavrel::EndProcess(exitCode);
}
