// Runs the kavrel program as the world does: a process of its own in a working folder,
// standard output and standard error captured apart, with hostile variations (standard
// descriptors closed, standard output on a full device, standard error on a terminal,
// another user).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavrel::testing {

struct KavrelRun {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; 128 + the signal when a signal ended it
};

struct RunSettings {
  std::filesystem::path folder = ".";
  bool closeStandardDescriptors = false;  // 0, 1 and 2 closed before kavrel starts
  std::string standardOutputFile;         // set: standard output goes there (/dev/full)
  bool standardErrorOnTerminal = false;   // standard error on a pseudo-terminal
  std::optional<uid_t> user;              // run as this user (and its group), as root only
  std::string program;                    // set: this kavrel instead of KavrelProgram()
};

// Settings for a run in `folder`, everything else as usual.
inline RunSettings In(std::filesystem::path folder) {
  RunSettings settings;
  settings.folder = std::move(folder);
  return settings;
}

// The kavrel under test: KAVREL_TEST_KAVREL, or the one this build made.
std::string KavrelProgram();

KavrelRun RunKavrel(const std::vector<std::string>& arguments, const RunSettings& settings = {});

// Starts kavrel with its output thrown away and returns its process id; for kill tests.
pid_t StartKavrel(const std::vector<std::string>& arguments, const std::filesystem::path& folder);
// Waits for a started kavrel; its status as RunKavrel gives it.
int WaitForKavrel(pid_t process);

// Runs a shell command line; its standard output and status.
KavrelRun RunShell(const std::string& command);

}  // namespace kavrel::testing
