// KAVREL: the MS-DOS edition. Cleans every JPEG file matching one name or wildcard mask, in
// place, keeping the unaltered file beside it under its backup name, and shows the folder
// as a DOS program sees it: 8.3 names, DOS error numbers, DOS limits.
//
//   KAVREL '*.jpg'
//
// It runs on this host through the DOS services layer (platform/dos/) over the POSIX file
// services. As under DOS, the program gets one command tail: the arguments joined by
// blanks, at most 127 characters, split again at blanks; quotes are ordinary characters.
// The shell's quotes still keep it from expanding the mask first.
#include <string>
#include <vector>

#include "console/batch_driver.h"
#include "console/console_reporter.h"
#include "platform/dos/dos_command_tail.h"
#include "platform/dos/dos_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string tail = kavrel::DosCommandTail(arguments);

  kavrel::PosixFileServices host;
  kavrel::DosFileServices files(host);
  kavrel::PosixStandardOutput hostOutput;
  kavrel::DosStandardOutput output(hostOutput);
  kavrel::ConsoleReporter reporter(output);
  kavrel::RunConsoleBatch(kavrel::kKavrelDos, kavrel::FirstDosParameter(tail), files, reporter);
  return 0;  // the program ends with return code 0 on every path
}
