// kavrel32: cleans every JPEG file matching one name or wildcard mask, in place, keeping the
// unaltered file beside it under its backup name.
//
//   kavrel32 '*.jpg'
//
// Only the first parameter is read. On POSIX hosts the mask is matched by the program
// itself, so it is quoted to keep the shell from expanding it first.
#include <string>
#include <vector>

#include "console/batch_driver.h"
#include "console/command_line.h"
#include "console/console_reporter.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  kavrel::PosixFileServices files;
  kavrel::PosixStandardOutput output;
  kavrel::ConsoleReporter reporter(output);
  return kavrel::RunConsoleBatch(kavrel::kKavrel32, kavrel::FirstPosixParameter(arguments), files,
                                 reporter);
}
