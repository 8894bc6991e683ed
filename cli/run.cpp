#include "cli/run.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "cli/clean_file.h"
#include "cli/file_report.h"
#include "cli/file_walk.h"
#include "cli/folder_locks.h"
#include "cli/options.h"
#include "cli/ordered_runner.h"
#include "cli/progress_bar.h"
#include "cli/stream_clean.h"
#include "platform/posix/atomic_replacement.h"
#include "platform/posix/posix_file_services.h"

namespace kavrel::cli {

namespace {

// Standard output, written at once; the first failure is kept for the end of the run, and
// nothing more is written after it.
class ReportOutput {
 public:
  void Write(std::string_view bytes) {
    while (!bytes.empty() && error_ == 0) {
      const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      // A signal came before any byte was written, so the same bytes are tried again.
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error_ = errno;
        return;
      }
      // A write may take only part: if 4 of 10 bytes went out, the next pass offers the other 6.
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  int Error() const { return error_; }

 private:
  int error_ = 0;
};

// Gives up silently on failure, since there is no further place to report it; a write that takes
// nothing also ends the loop, which could otherwise spin.
void WriteError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process is allowed, which may be fewer than
  // the machine has. The fallback may report 0 for "unknown", hence the floor of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

int RunKavrel(const std::vector<std::string>& arguments, const PosixSystemCalls& calls) {
  const CommandLine line = ParseCommandLine(arguments);
  ReportOutput output;
  switch (line.action) {
    case Action::kShowHelp:
      output.Write(HelpText());
      return output.Error() == 0 ? kExitAllClean : kExitSomeNotCleaned;
    case Action::kShowVersion:
      output.Write(VersionText());
      return output.Error() == 0 ? kExitAllClean : kExitSomeNotCleaned;
    case Action::kUsageError:
      WriteError("kavrel: " + line.error + "\nTry 'kavrel --help' for more information.\n");
      return kExitUsage;
    case Action::kClean:
      break;
  }
  const Options& options = line.options;
  if (UsesStandardStreams(options)) {
    if (const std::string error = StreamUsageError(options); !error.empty()) {
      WriteError("kavrel: " + error + "\nTry 'kavrel --help' for more information.\n");
      return kExitUsage;
    }
    return RunStreamClean(options);
  }

  // Every folder with files to clean stays open for the run: the soft limit on descriptors
  // goes up to the hard one.
  RaiseDescriptorLimit();
  const std::vector<WorkItem> items =
      WalkPaths(options.paths, {options.recursive, options.outputFolder}, calls);
  RunFiles files(items, options.outputFolder, calls);
  std::vector<JobKeys> keys;
  keys.reserve(items.size());
  for (const WorkItem& item : items) keys.push_back(KeysOf(item, options.backupSuffix));

  CleanSettings settings;
  settings.policy = options.policy;
  settings.dryRun = options.dryRun;
  settings.verify = options.verify;
  settings.breakHardLinks = options.breakHardLinks;
  settings.backupSuffix = options.backupSuffix;
  settings.noSync = options.noSync;
  settings.files = &files;
  PosixFileServices services;
  // What a killed run left in a folder goes before this run makes names there.
  FolderLocks locks(services,
                    [&calls](const std::string& folder) { RemoveLeftTemporaries(folder, calls); });
  ProgressBar progress(STDERR_FILENO, static_cast<std::int64_t>(items.size()));
  RunTotals totals;
  const int jobs = options.jobs > 0 ? options.jobs : AvailableProcessors();

  OrderedRunner<FileReport>::Run(
      keys, jobs, [&](std::size_t index) { return CleanFile(items[index], settings, locks); },
      [&](std::size_t, FileReport&& report) {
        totals.Count(report);
        output.Write(options.json ? JsonReport(report)
                                  : TextReport(report, /*listSegments=*/options.dryRun));
        if (const std::string problem = ErrorLine(report); !problem.empty()) {
          progress.Message(problem);
        }
        progress.Update(totals.files);
      },
      [&] { progress.Update(totals.files); });
  progress.Finish();
  // On FAT and exFAT the names and the allocation reach the disk only with the file system
  // itself: before the summary says the files are done, they are.
  const std::string syncFailed = files.Sync().Finish();
  if (!syncFailed.empty()) WriteError("kavrel: " + syncFailed + "\n");

  // With --json standard output holds the objects only; the summary is for people.
  const std::string summary = SummaryLine(totals, options.dryRun);
  if (options.json) {
    WriteError(summary);
  } else {
    output.Write(summary);
  }
  if (output.Error() != 0) {
    WriteError(std::string("kavrel: cannot write the report: ") + std::strerror(output.Error()) +
               "\n");
    return kExitSomeNotCleaned;
  }
  return totals.problems > 0 || !syncFailed.empty() ? kExitSomeNotCleaned : kExitAllClean;
}

}  // namespace kavrel::cli
