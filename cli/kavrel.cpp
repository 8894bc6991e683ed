// kavrel: removes metadata from JPEG files without touching their image data.
//
//   kavrel [OPTION]... PATH...
//
// See kavrel --help and man kavrel.
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/posix/process_start.h"

int main(int argc, char** argv) {
  // Before any file is opened: descriptors 0-2 open, failed writes reported, not fatal.
  kavrel::PrepareProcess();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kavrel::cli::RunKavrel(arguments);
}
