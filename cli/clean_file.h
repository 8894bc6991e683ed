// Cleans one file of a kavrel run: opens it, asks the engine for the plan the policy gives,
// and (unless it is a dry run) carries the plan out into a copy that replaces the file, or
// goes to the output folder. Never throws: every outcome is a FileReport.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/file_report.h"
#include "cli/file_walk.h"
#include "cli/folder_locks.h"
#include "engine/policy/policy_plan.h"
#include "platform/posix/atomic_replacement.h"

namespace kavrel::cli {

// What the files of one run share: which files are its inputs, which outputs it wrote, the
// output folders it made and opened, the syncs of lazy file systems. Safe for its threads.
class RunFiles {
 public:
  RunFiles(const std::vector<WorkItem>& items, std::string outputFolder,
           const PosixSystemCalls& calls = RealSystemCalls());

  // Why a file of identity `occupant` must not make way for an output or a backup of this
  // run: it is one of the run's inputs, or an output the run wrote; empty when neither.
  std::string WhyKept(const struct stat& occupant, const std::string& shown) const;
  // `output` was written; in place, it replaced the file `replaced`.
  void Wrote(const struct stat& output, const struct stat* replaced = nullptr);
  // -o: an output named `name` went into the folder `folder` ("device:inode"). A later output
  // whose name differs from it only in case finds its name taken where the file system
  // ignores case, and there the identity of what holds the name cannot always tell (FUSE
  // gives each spelling an inode number of its own): it is left alone.
  void WroteName(const std::string& folder, const std::string& name);
  std::string WhyNameKept(const std::string& folder, const std::string& name,
                          const std::string& shown) const;
  // Whether the file of status `now` is the file the walk saw as `walked`, or what this run
  // put in its place (when the same file is named twice).
  bool IsWalkedFile(const FileIdentity& walked, const struct stat& now) const;
  // Whether the walk met the file under more than one name.
  bool NamedMoreThanOnce(const FileIdentity& identity) const;

  // The output folder for `folder`, made (like its source folder) where it is missing;
  // null with `error` set when it cannot be had.
  std::shared_ptr<const OpenFolder> OutputFolder(const MirroredFolder& folder, std::string& error);

  LazyFileSystemSync& Sync() { return sync_; }
  const PosixSystemCalls& Calls() const { return calls_; }

 private:
  std::shared_ptr<const OpenFolder> MakeOutputFolder(const MirroredFolder& folder,
                                                     std::string& error);

  const PosixSystemCalls& calls_;
  std::string outputFolder_;
  std::vector<FileIdentity> inputs_;  // sorted
  std::set<FileIdentity> namedAgain_;
  mutable std::mutex mutex_;
  std::set<FileIdentity> written_;
  std::map<FileIdentity, FileIdentity> replacedBy_;
  std::map<std::string, std::map<std::string, std::string>> writtenNames_;  // folded -> name
  std::map<const MirroredFolder*, std::shared_ptr<const OpenFolder>> outputFolders_;
  LazyFileSystemSync sync_;
};

struct CleanSettings {
  Policy policy;
  bool dryRun = false;
  bool verify = false;
  bool breakHardLinks = false;
  std::optional<std::string> backupSuffix;
  bool noSync = false;        // no wait for each new name to reach the disk
  RunFiles* files = nullptr;  // the run's
};

FileReport CleanFile(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks);

}  // namespace kavrel::cli
