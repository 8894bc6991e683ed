// The command line of kavrel: what the user asked for, read the getopt way (short options
// may be bundled, long ones abbreviated, "--" ends the options, operands and options mix).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/policy/policy_plan.h"

namespace kavrel::cli {

// The suffix --backup gives the original when no suffix is named.
inline constexpr const char* kDefaultBackupSuffix = "~";

struct Options {
  Policy policy;
  bool recursive = false;
  bool dryRun = false;
  bool json = false;
  bool verify = false;
  bool breakHardLinks = false;
  bool noSync = false;  // --no-sync: no wait for each new name to reach the disk
  std::optional<std::string> backupSuffix;  // set: the original stays under name + suffix
  std::string outputFolder;                 // empty: the cleaned file replaces the source
  int jobs = 0;                             // 0: as many as there are processors to run on
  std::vector<std::string> paths;
};

enum class Action { kClean, kShowHelp, kShowVersion, kUsageError };

struct CommandLine {
  Action action = Action::kClean;
  Options options;
  std::string error;  // kUsageError: what is wrong, in a few words
};

// Reads the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The texts of --help and --version, each ending in a newline.
std::string HelpText();
std::string VersionText();

}  // namespace kavrel::cli
