// The desktop program's engine over a list of files, without Qt: what kavrel95's batch does
// with "Same as input" and its settings, for tests that run it where no desktop runs (the
// power-cut test's small virtual machine).
//
//   kavrel_desktop_clean [--no-backup] FILE...
//
// Prints the engine's texts and, at the end, a summary line once every file system written to
// is synced, as the batch's dialog says it is done.
#include <string>
#include <string_view>

#include "console/console_reporter.h"
#include "engine/designed/clean_jpg.h"
#include "platform/posix/posix_file_services.h"

int main(int argc, char** argv) {
  using namespace kavrel;
  CleanOptions options;  // the main window's defaults: in place, keep the date, a backup
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--no-backup") {
    options.Backup = false;
    first = 2;
  }
  PosixStandardOutput out;
  ConsoleReporter reporter(out);
  PosixFileServices files;
  CleanTotals totals;
  {
    CleanEngine engine(Edition::kGui, files, reporter, totals, options);
    for (int i = first; i < argc; ++i) engine.CleanJPG(argv[i]);
    reporter.ShowIOError(engine.SyncFileSystems());
  }
  reporter.WriteLn("Done: " + std::to_string(totals.FilesCleaned) + " cleaned, " +
                   std::to_string(totals.FilesInError) + " error(s)");
  return totals.FilesInError == 0 ? 0 : 1;
}
