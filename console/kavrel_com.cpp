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
#include "console/unfinished_swap.h"
#include "platform/dos/dos_command_tail.h"
#include "platform/dos_real/far_record_store.h"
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
      std::to_string(files.NameEntries()) + " of " + std::to_string(files.NameCapacity()) + "\r\n";
  kavrel::dos16::CallDos({.ax = 0x4000,
                          .bx = 1,
                          .cx = static_cast<std::uint16_t>(report.size()),
                          .dx = kavrel::dos16::Near(report.data())});
}

}  // namespace
#endif

namespace {

// Before the search: the cleanings an earlier run left between their two renames are
// finished, and what that did to the names counts as the state the run found.
void FinishEarlierRuns(std::string_view mask, kavrel::FileServices& files, kavrel::Reporter& out) {
  kavrel::FinishUnfinishedSwaps(mask, files, out);
  static_cast<kavrel::Int21FileServices&>(files).ForgetNames();
}

// The return codes of a run that ended before its last match: the summary has been shown,
// every file is either cleaned with its backup beside it or as it was, and the next run
// goes on with the rest.
constexpr int kStoppedByTheUser = 1;
constexpr int kStoppedForMemory = 8;  // DOS's "insufficient memory"
// The table's slots that hold one file's names (three quarters of them are used).
constexpr std::size_t kSlotsForOneFile = 8;

}  // namespace

int kavrel::dos16::DosMain(std::string_view commandTail) {
  // What the run does to the names of the disk is kept in whatever memory DOS has free.
  FarRecordStore names(/*leftToDos=*/0);
  // Too little for one file's names: as at start-up, before anything is touched.
  if (names.Slots() < kSlotsForOneFile) dos16::FatalNoMemory();
  Int21FileServices files(names);
  Int21StandardOutput output;
  ConsoleReporter reporter(output);
  RunConsoleBatch(kKavrelDos, FirstDosParameter(commandTail), files, reporter, &FinishEarlierRuns);
#ifdef KAVREL_COM_MEMORY_REPORT
  ReportMemoryUse(files);
#endif
  switch (files.Stopped()) {
    case RunStop::kNone:
      return 0;
    case RunStop::kBreak:
      reporter.WriteLn("Stopped by Ctrl-C. Run KAVREL again for the files not yet processed.");
      return kStoppedByTheUser;
    case RunStop::kNoMemory:
      reporter.WriteLn(
          "Not enough memory for more files. Run KAVREL again for the files not "
          "yet processed.");
      return kStoppedForMemory;
  }
  return 0;
}
