// Runs a DOS program in DOSBox, headless, as a DOS user would: a host folder mounted as
// drive C: and made the current drive, the program and its output on a drive of their own
// (E:), the program's standard output redirected to a file and its return code tested with
// IF ERRORLEVEL.
//
// DOSBox starts for every run (under a second with cycles=max) in a session folder of its
// own, so runs share nothing and may go in parallel. As root, DOSBox runs as the
// unprivileged user "nobody": DOSBox tells a read-only file by a failed open for writing,
// which root never meets. The host's time zone is UTC for DOSBox, so the DOS dates it shows
// are the files' UTC times.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrel::testing {

struct DosBoxRun {
  std::string output;         // the program's standard output, byte for byte
  bool returnedZero = false;  // IF ERRORLEVEL 1 did not hold
  int returnCode = -1;        // 0 to 16 as IF ERRORLEVEL tells it, 255 for 255; -1: none
  std::string failure;        // why DOSBox gave no result; empty when it did
};

class DosBoxSession {
 public:
  // `dosbox`: the emulator; `programs`: DOS programs copied to E:\ under their own names.
  DosBoxSession(std::filesystem::path dosbox, std::vector<std::filesystem::path> programs);
  ~DosBoxSession();
  DosBoxSession(const DosBoxSession&) = delete;
  DosBoxSession& operator=(const DosBoxSession&) = delete;

  // Runs `commandLine` (a program on E:, its parameters) with `folder` as C:\ and the
  // current drive. The folder is handed to DOSBox's user for the run. `mountOptions` follow
  // C:'s mount command (-freesize ...); `moreMounts` are DOSBox commands run after the
  // mounts (imgmount d disk.img ...).
  DosBoxRun Run(const std::filesystem::path& folder, const std::string& commandLine,
                const std::string& mountOptions = "", const std::string& moreMounts = "");

  // How long a run may take before DOSBox is stopped and the run reported as failed.
  void SetLongestRun(std::chrono::seconds longest) { longestRun_ = longest; }

  // A file the run left on E:, such as a log a program wrote there.
  std::filesystem::path OnDriveE(const std::string& name) const { return session_ / name; }

 private:
  std::filesystem::path dosbox_;
  std::filesystem::path session_;
  std::chrono::seconds longestRun_{60};
};

// Why DOSBox runs cannot be made here (no DOSBox, no KAVREL.COM); empty when they can.
std::string DosBoxUnavailable(const std::string& dosbox, const std::string& program);

}  // namespace kavrel::testing
