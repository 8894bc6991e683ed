// Cleans one file of a kavrel run: opens it, asks the engine for the plan the policy gives,
// and (unless it is a dry run) carries the plan out into a copy that replaces the file, or
// goes to the output folder. Never throws: every outcome is a FileReport.
#pragma once

#include <optional>
#include <string>

#include "cli/file_report.h"
#include "cli/file_walk.h"
#include "cli/folder_locks.h"
#include "engine/policy_plan.h"

namespace kavrel::cli {

struct CleanSettings {
  Policy policy;
  bool dryRun = false;
  bool verify = false;
  bool breakHardLinks = false;
  std::optional<std::string> backupSuffix;
};

FileReport CleanFile(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks);

}  // namespace kavrel::cli
