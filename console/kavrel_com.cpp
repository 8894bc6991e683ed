// KAVREL.COM: the MS-DOS edition as a DOS program. Cleans every JPEG file matching one name
// or wildcard mask, in place, keeping the unaltered file beside it under its backup name.
//
//   KAVREL C:\PHOTOS\*.JPG
//
// The same batch driver and engine as every other console edition, here over the DOS
// services themselves (platform/dos_real/) on the program's own real-mode runtime
// (runtime/dos16/). DOS hands the program its command tail; the first parameter is the
// mask, and quotes are ordinary characters.
#include <string>

#include "console/batch_driver.h"
#include "console/console_reporter.h"
#include "platform/dos/dos_command_tail.h"
#include "platform/dos_real/int21_file_services.h"
#include "runtime/dos16/dos16.h"

#ifdef KAVREL_COM_MEMORY_REPORT
#include "runtime/dos16/int21.h"
#include "runtime/dos16/memory_use.h"

namespace {

// A measuring build ends its output with how much memory the run took.
void ReportMemoryUse(const kavrel::Int21FileServices& files) {
  const kavrel::dos16::MemoryUse use = kavrel::dos16::MeasureMemoryUse();
  const std::string report =
      "heap " + std::to_string(use.heapPeak) + " of " + std::to_string(use.heapCapacity) +
      (use.heapConsistent ? "" : " (damaged)") + ", stack " + std::to_string(use.stackPeak) +
      " of " + std::to_string(use.stackCapacity) + ", identities " +
      std::to_string(files.IdentityEntries()) + "\r\n";
  kavrel::dos16::CallDos({.ax = 0x4000,
                          .bx = 1,
                          .cx = static_cast<std::uint16_t>(report.size()),
                          .dx = kavrel::dos16::Near(report.data())});
}

}  // namespace
#endif

int kavrel::dos16::DosMain(std::string_view commandTail) {
  Int21FileServices files;
  Int21StandardOutput output;
  ConsoleReporter reporter(output);
  RunConsoleBatch(kKavrelDos, FirstDosParameter(commandTail), files, reporter);
#ifdef KAVREL_COM_MEMORY_REPORT
  ReportMemoryUse(files);
#endif
  return 0;  // the program ends with return code 0 on every path
}
