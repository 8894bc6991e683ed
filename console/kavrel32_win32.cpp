// kavrel32 for Windows: cleans every JPEG file matching one name or wildcard mask, in place,
// keeping the unaltered file beside it under its backup name.
//
//   kavrel32 *.jpg
//   kavrel32 "C:\My Photos\*.jpg"
//
// Only the first parameter of the command line is read; the program matches the mask
// itself, in the folder it names ('\' or '/' between folders).
#include "console/batch_driver.h"
#include "console/command_line.h"
#include "console/console_reporter.h"
#include "platform/win32/win32_file_services.h"
#include "platform/win32/win32_process.h"

int main() {
  kavrel::Win32FileServices files;
  kavrel::Win32StandardOutput output;
  kavrel::ConsoleReporter reporter(output);
  const int exitCode = kavrel::RunConsoleBatch(
      kavrel::kKavrel32, kavrel::FirstWin32Parameter(kavrel::ProcessCommandLine()), files,
      reporter);
  kavrel::EndProcess(exitCode);
}
