// kavrel_held_clean: cleans a folder as one of the programs does, and stops at a chosen step
// until told to go on, so that a test can run another program in the same folder at exactly
// that moment.
//
//   kavrel_held_clean --edition kavrel32|KAVREL|desktop-backup --hold-at SUFFIX
//                     --held FILE --go FILE [--unlocked] FOLDER
//
// It cleans every '*.jpg' of FOLDER: kavrel32 and KAVREL through the console driver (KAVREL
// over the DOS services layer), desktop-backup with the desktop edition's engine in place
// with Backup. The first Open of a name ending in SUFFIX (".BAK": the check for an old backup,
// the step between writing the copy and swapping the names) writes FILE `--held` and waits
// until FILE `--go` exists, at most 60 seconds. --unlocked takes no folder locks: the control
// that shows what a second run does to a folder it is not kept out of.
//
// Exits with 0 when the run ended, 1 when it was never held or never told to go on, 2 for a
// wrong command line.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/batch_driver.h"
#include "console/console_reporter.h"
#include "engine/designed/clean_jpg.h"
#include "platform/dos/dos_file_services.h"
#include "platform/forwarding_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"
#include "platform/wildcard.h"

namespace kavrel::reliability {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string edition;
  std::string holdAt;
  fs::path held;
  fs::path go;
  bool unlocked = false;
  fs::path folder;
};

// Holds the first Open of a name ending in the suffix until the go-file appears.
class HoldingFileServices final : public ForwardingFileServices {
 public:
  HoldingFileServices(FileServices& inner, const Options& options)
      : ForwardingFileServices(inner), options_(options) {}

  OpenResult Open(std::string_view path, OpenMode mode) override {
    if (!wasHeld_ && path.ends_with(options_.holdAt)) Hold();
    return ForwardingFileServices::Open(path, mode);
  }
  LockResult LockFolder(std::string_view folder) override {
    if (options_.unlocked) return {io::kOk, nullptr};
    return ForwardingFileServices::LockFolder(folder);
  }

  bool WasHeld() const { return wasHeld_; }
  bool WentOn() const { return wentOn_; }

 private:
  void Hold() {
    wasHeld_ = true;
    std::ofstream(options_.held) << "held\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(options_.go)) {
        wentOn_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  const Options& options_;
  bool wasHeld_ = false;
  bool wentOn_ = false;
};

// The output goes nowhere: the test looks at the folder, not at this run's texts.
class SilentOutput final : public StandardOutput {
 public:
  void Write(std::string_view) override {}
};

void CleanLikeTheDesktop(FileServices& files) {
  CleanTotals totals;
  SilentOutput output;
  ConsoleReporter reporter(output);
  CleanOptions options;
  options.MoreInfo = false;
  options.KeepDate = false;
  CleanEngine engine(Edition::kGui, files, reporter, totals, options);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (MatchesWildcard("*.jpg", name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());  // in the order the console programs take them
  for (const std::string& name : names) engine.CleanJPG(name);
}

int Run(const Options& options) {
  if (::chdir(options.folder.c_str()) != 0) return 1;
  PosixFileServices host;
  HoldingFileServices holding(host, options);
  SilentOutput output;
  ConsoleReporter reporter(output);
  if (options.edition == "kavrel32") {
    RunConsoleBatch(kKavrel32, std::string("*.jpg"), holding, reporter);
  } else if (options.edition == "KAVREL") {
    DosFileServices dos(holding);
    RunConsoleBatch(kKavrelDos, std::string("*.jpg"), dos, reporter);
  } else {
    CleanLikeTheDesktop(holding);
  }
  return holding.WasHeld() && holding.WentOn() ? 0 : 1;
}

int Usage() {
  std::fputs(
      "usage: kavrel_held_clean --edition kavrel32|KAVREL|desktop-backup --hold-at SUFFIX\n"
      "                         --held FILE --go FILE [--unlocked] FOLDER\n",
      stderr);
  return 2;
}

}  // namespace
}  // namespace kavrel::reliability

int main(int argc, char** argv) {
  kavrel::PrepareProcess();
  kavrel::reliability::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--edition" && hasValue) {
      options.edition = argv[++i];
    } else if (argument == "--hold-at" && hasValue) {
      options.holdAt = argv[++i];
    } else if (argument == "--held" && hasValue) {
      options.held = argv[++i];
    } else if (argument == "--go" && hasValue) {
      options.go = argv[++i];
    } else if (argument == "--unlocked") {
      options.unlocked = true;
    } else if (options.folder.empty() && !argument.starts_with("--")) {
      options.folder = argument;
    } else {
      return kavrel::reliability::Usage();
    }
  }
  const bool knownEdition = options.edition == "kavrel32" || options.edition == "KAVREL" ||
                            options.edition == "desktop-backup";
  if (!knownEdition || options.holdAt.empty() || options.held.empty() || options.go.empty() ||
      options.folder.empty()) {
    return kavrel::reliability::Usage();
  }
  return kavrel::reliability::Run(options);
}
