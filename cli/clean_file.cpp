#include "cli/clean_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "cli/verify_cleaned.h"
#include "platform/posix/atomic_replacement.h"
#include "platform/posix/posix_file_services.h"

namespace kavrel::cli {

namespace {

// What a refused read says, for the few codes the file layer gives on POSIX.
std::string ReadError(IoResult code) {
  switch (code) {
    case io::kAccessDenied:
      return "cannot read the file: Permission denied";
    case io::kFileNotOpen:
    case io::kInvalidHandle:
      return "cannot read the file: the file is not open";
    default:
      return "cannot read the file: input/output error (" + std::to_string(code) + ")";
  }
}

// Makes `folder` and the folders on its way, as mkdir -p does.
std::string MakeFolders(const PosixSystemCalls& calls, const std::string& folder) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (part.empty()) continue;
    if (calls.mkdirat(AT_FDCWD, part.c_str(), 0777) != 0 && errno != EEXIST) {
      return SystemError("cannot make the output folder", errno);
    }
  }
  struct stat info {};
  if (calls.fstatat(AT_FDCWD, folder.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode)) {
    return "cannot make the output folder: " + folder + " is no folder";
  }
  return {};
}

// The size up to which a file is read into memory whole: far above a camera photo's, low
// enough that a buffer on every thread costs little.
constexpr std::int64_t kInMemoryLimit = 16 << 20;

// Reads the whole file of `size` bytes into this thread's buffer; false (errno set, or 0
// when the file ended early) when it cannot.
bool ReadWhole(const PosixSystemCalls& calls, int descriptor, std::int64_t size,
               std::span<const std::uint8_t>& bytes) {
  thread_local std::unique_ptr<std::uint8_t[]> buffer;
  thread_local std::int64_t capacity = 0;
  if (size > capacity) {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    capacity = size;
  }
  std::int64_t done = 0;
  while (done < size) {
    const ssize_t got =
        calls.pread(descriptor, buffer.get() + done, static_cast<std::size_t>(size - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    done += got;
  }
  bytes = {buffer.get(), static_cast<std::size_t>(size)};
  return true;
}

// The bytes of `range` in `bytes`, cut to what there is.
std::span<const std::uint8_t> Stretch(std::span<const std::uint8_t> bytes, ByteRange range) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t from = std::clamp<std::int64_t>(range.offset, 0, size);
  const std::int64_t to = std::clamp<std::int64_t>(range.offset + range.length, from, size);
  return bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The backup's name as the report shows it: beside the name the user gave, when that is the
// file itself, else beside the file a link led to.
std::string ShownBackup(const WorkItem& item, const std::string& name, const std::string& suffix) {
  const std::size_t slash = item.shown.rfind('/');
  const std::string shownName =
      slash == std::string::npos ? item.shown : item.shown.substr(slash + 1);
  return (shownName == name ? item.shown : item.target) + suffix;
}

// Whether the file named `heldName` in `folder` is still the file `occupant` and carries the
// mark `attribute` with the value `name`.
bool HoldsMark(const PosixSystemCalls& calls, int folder, const std::string& heldName,
               const struct stat& occupant, const char* attribute, const std::string& name) {
  UniqueFd held(
      calls.openat(folder, heldName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat info {};
  if (!held.Valid() || calls.fstat(held.Get(), &info) != 0 || info.st_dev != occupant.st_dev ||
      info.st_ino != occupant.st_ino || !S_ISREG(info.st_mode)) {
    return false;
  }
  std::string mark(name.size() + 1, '\0');
  const ssize_t size = calls.fgetxattr(held.Get(), attribute, mark.data(), mark.size());
  return size >= 0 && static_cast<std::size_t>(size) == name.size() &&
         mark.compare(0, name.size(), name) == 0;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string LastNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class FileCleaning {
 public:
  FileCleaning(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks)
      : item_(item),
        settings_(settings),
        locks_(locks),
        sourceName_(LastNameOf(item.target)),
        outputName_(LastNameOf(item.outputFull)) {
    report_.path = item.shown;
    report_.output = item.output;
  }

  FileReport Run() {
    if (!item_.problem.empty()) return Fail(item_.problem);
    const bool inPlace = item_.outputFull.empty();
    const PosixSystemCalls& calls =
        settings_.files != nullptr ? settings_.files->Calls() : RealSystemCalls();
    const int sourceFolder = item_.folder->Descriptor();

    // Another Kavrel program cleaning in the folder where the names are made waits, and
    // this run waits for it; a dry run makes no names.
    FolderLocks::Hold hold;
    std::shared_ptr<const OpenFolder> outputFolder;
    if (!settings_.dryRun) {
      const OpenFolder* namesFolder = item_.folder.get();
      if (!inPlace) {
        std::string failed;
        outputFolder = settings_.files->OutputFolder(*item_.outputFolder, failed);
        if (!outputFolder) return Fail(failed);
        namesFolder = outputFolder.get();
      }
      if (namesFolder->Key().empty()) return Fail(SystemError("cannot open the folder", EBADF));
      namesFolderKey_ = namesFolder->Key();
      hold = locks_.Acquire(namesFolderKey_, namesFolder->OwnName());
      if (hold.code != io::kOk) {
        return Fail("another Kavrel program keeps cleaning in this folder; left alone");
      }
    }

    // The name is the real file's, in the folder the walk opened; should a link or another
    // file have taken its place since the walk, it is left alone.
    const int descriptor = calls.openat(sourceFolder, sourceName_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (descriptor < 0) {
      if (errno == ELOOP) return Fail("the file changed while it was cleaned; left alone");
      return Fail(SystemError("cannot open the file", errno));
    }
    const std::unique_ptr<File> sourceFile = AdoptDescriptor(descriptor);
    struct stat info {};
    if (calls.fstat(descriptor, &info) != 0)
      return Fail(SystemError("cannot open the file", errno));
    if (!S_ISREG(info.st_mode)) return Fail("not a regular file");
    if (settings_.files != nullptr && !settings_.files->IsWalkedFile(item_.identity, info)) {
      return Fail("the file changed while it was cleaned; left alone");
    }
    report_.bytesBefore = info.st_size;
    report_.bytesAfter = info.st_size;
    const std::string backupName =
        settings_.backupSuffix ? sourceName_ + *settings_.backupSuffix : std::string();
    // A run killed while it made the backup may have left the photo's other name under the
    // backup's name, marked as its backup: this run takes up where that one stopped.
    const bool leftBackup =
        inPlace && settings_.backupSuffix && info.st_nlink == 2 &&
        HoldsMark(calls, sourceFolder, backupName, info, kBackupAttribute, sourceName_);
    if (inPlace && info.st_nlink > 1 && !settings_.breakHardLinks && !leftBackup) {
      const auto others = static_cast<long long>(info.st_nlink - 1);
      report_.outcome = Outcome::kHardLinked;
      report_.message = "has " + std::to_string(others) +
                        (others == 1 ? " other hard link" : " other hard links") +
                        "; left alone (--break-hardlinks cleans this name)";
      return report_;
    }

    // A photo of usual size is read once into memory, planned there and written from there:
    // each of its bytes passes once from the disk cache and once into the copy. A bigger
    // file is read and copied in blocks, in constant memory. The designed cut reads only the
    // segments before the tables: its copy is made by the system, from file to file.
    std::span<const std::uint8_t> bytes;
    const bool inMemory = !settings_.policy.designed && info.st_size <= kInMemoryLimit;
    if (inMemory && !ReadWhole(calls, descriptor, info.st_size, bytes)) {
      return Fail(errno != 0 ? SystemError("cannot read the file", errno)
                             : "the file got shorter while it was cleaned; left alone");
    }
    const PolicyResult planned = inMemory
                                     ? PlanWithPolicy(bytes, settings_.policy)
                                     : PlanWithPolicy(*sourceFile, info.st_size, settings_.policy);
    if (planned.code != io::kOk) return Fail(ReadError(planned.code));
    FileReport plannedReport = PlannedReport(planned, settings_.policy);
    report_.segments = std::move(plannedReport.segments);
    CleaningPlan plan = planned.plan;
    switch (planned.status) {
      case PolicyStatus::kNotJpeg:
      case PolicyStatus::kBroken:
        report_.outcome = plannedReport.outcome;
        report_.message = std::move(plannedReport.message);
        return report_;
      case PolicyStatus::kAlreadyClean:
        report_.outcome = Outcome::kAlreadyClean;
        if (inPlace || settings_.dryRun) return report_;
        plan = {};
        plan.Copy({0, info.st_size});  // to the output folder as it is
        break;
      case PolicyStatus::kCleanable:
        report_.written = std::move(plannedReport.written);
        report_.bytesAfter = plan.OutputSize();
        report_.note = std::move(plannedReport.note);
        if (settings_.dryRun) {
          report_.outcome = Outcome::kWouldClean;
          return report_;
        }
        report_.outcome = Outcome::kCleaned;
        break;
    }

    RunFiles& files = *settings_.files;
    const int namesFolder = inPlace ? sourceFolder : outputFolder->Descriptor();
    const std::string& name = inPlace ? sourceName_ : outputName_;
    Replacement copy(namesFolder, name, calls);
    const OpenFolder& namesOpenFolder = inPlace ? *item_.folder : *outputFolder;
    copy.SyncNames(!settings_.noSync && !InMemoryFileSystem(namesOpenFolder.FileSystemType()));
    if (std::string failed = Write(copy, descriptor, inMemory, bytes, planned, plan, info);
        !failed.empty()) {
      return Fail(failed);
    }
    if (!inPlace) {
      // Marked as this file's output before it takes the name: a later run of this file may
      // replace it, nothing else may.
      (void)calls.fsetxattr(copy.Descriptor(), kOutputAttribute, item_.target.data(),
                            item_.target.size(), 0);
    }

    CommitRules rules;
    if (inPlace) {
      rules.source = &info;
      rules.sourceDescriptor = descriptor;
      if (settings_.backupSuffix) rules.backupName = &backupName;
    }
    rules.whyKept = [&](const struct stat& occupant, bool forBackup) -> std::string {
      const std::string shown =
          forBackup ? ShownBackup(item_, sourceName_, *settings_.backupSuffix) : item_.output;
      if (std::string reason = files.WhyKept(occupant, shown); !reason.empty()) return reason;
      if (forBackup &&
          !HoldsMark(calls, namesFolder, backupName, occupant, kBackupAttribute, sourceName_)) {
        return "the backup's name " + shown +
               " holds a file kavrel did not make as this file's backup; left alone";
      }
      // An output replaces only an output kavrel made of this same file: never a file of
      // another origin, nor another run's output of another photo.
      if (!forBackup &&
          !HoldsMark(calls, namesFolder, name, occupant, kOutputAttribute, item_.target)) {
        return "the output's name " + shown +
               " holds a file kavrel did not make from this file; left alone";
      }
      if (!forBackup) return files.WhyNameKept(namesFolderKey_, name, shown);
      return {};
    };
    // Where a file system may ignore case without saying so in its look-ups (FAT and exFAT
    // through FUSE), a name that differs only in case from an earlier output is taken even
    // when no file seems to hold it.
    if (!inPlace && LazyFileSystem(namesOpenFolder.FileSystemType())) {
      if (std::string reason = files.WhyNameKept(namesFolderKey_, name, item_.output);
          !reason.empty()) {
        return Fail(reason);
      }
    }
    const CommitResult committed = copy.Commit(rules);
    if (!committed.Done()) return Fail(committed.text);
    // What the run wrote is remembered where another file of the run could meet it: every
    // output, and a file named twice.
    struct stat written {};
    if ((!inPlace || files.NamedMoreThanOnce(item_.identity)) &&
        calls.fstat(copy.Descriptor(), &written) == 0) {
      files.Wrote(written, inPlace ? &info : nullptr);
    }
    if (LazyFileSystem(namesOpenFolder.FileSystemType())) {
      files.Sync().Wrote(namesFolder, namesOpenFolder.Device());
    } else if (!settings_.noSync && !InMemoryFileSystem(namesOpenFolder.FileSystemType())) {
      // The replaced file's last name went after the new name was synced.
      files.Sync().Removed(namesFolder);
    }

    if (!inPlace) files.WroteName(namesFolderKey_, name);
    if (settings_.backupSuffix) {
      // The commit marked the original as this file's backup: a later run may replace it by a
      // newer one, and nothing else may.
      report_.backup = ShownBackup(item_, sourceName_, *settings_.backupSuffix);
    }
    return report_;
  }

 private:
  // Writes the copy: the stretches it keeps come from `bytes` when the source is in memory,
  // from `source` otherwise.
  std::string Write(Replacement& copy, int source, bool inMemory,
                    std::span<const std::uint8_t> bytes, const PolicyResult& planned,
                    const CleaningPlan& plan, const struct stat& info) {
    // The copy keeps its first failure and does nothing after it: one look, at the end.
    copy.Create();
    std::int64_t at = 0;
    for (const PlanPiece& piece : plan.pieces) {
      if (!piece.IsCopy()) {
        copy.Write(piece.written, at);
      } else if (inMemory) {
        copy.Write(Stretch(bytes, piece.copied), at);
      } else {
        copy.CopyFrom(source, piece.copied.offset, at, piece.copied.length);
      }
      at += piece.Size();
    }
    if (settings_.verify && copy.Error().empty()) {
      if (std::string failed =
              VerifyCleaned(source, planned, plan, copy.Descriptor(), settings_.policy);
          !failed.empty()) {
        return failed;
      }
    }
    copy.CopyAttributesFrom(source, info);
    copy.SetTimesFrom(info);
    return copy.Sync();
  }

  FileReport Fail(std::string message) {
    report_.outcome = Outcome::kFailed;
    report_.message = std::move(message);
    report_.written.clear();
    report_.bytesAfter = report_.bytesBefore;
    return report_;
  }

  const WorkItem& item_;
  const CleanSettings& settings_;
  FolderLocks& locks_;
  std::string sourceName_;      // the target's name in its folder
  std::string outputName_;      // -o: the output's name in its folder
  std::string namesFolderKey_;  // the folder where the names are made, as "device:inode"
  FileReport report_;
};

}  // namespace

FileReport CleanFile(const WorkItem& item, const CleanSettings& settings, FolderLocks& locks) {
  return FileCleaning(item, settings, locks).Run();
}

RunFiles::RunFiles(const std::vector<WorkItem>& items, std::string outputFolder,
                   const PosixSystemCalls& calls)
    : calls_(calls), outputFolder_(std::move(outputFolder)), sync_(calls) {
  // A sorted list, not a set: a run of a hundred thousand photos keeps it in 1.6 MB.
  for (const WorkItem& item : items) {
    if (item.identity != FileIdentity{}) inputs_.push_back(item.identity);
  }
  std::sort(inputs_.begin(), inputs_.end());
  for (std::size_t i = 1; i < inputs_.size(); ++i) {
    if (inputs_[i] == inputs_[i - 1]) namedAgain_.insert(inputs_[i]);
  }
  inputs_.erase(std::unique(inputs_.begin(), inputs_.end()), inputs_.end());
}

std::string RunFiles::WhyKept(const struct stat& occupant, const std::string& shown) const {
  const FileIdentity identity = IdentityOf(occupant);
  if (std::binary_search(inputs_.begin(), inputs_.end(), identity)) {
    return shown + " is a file this run cleans; left alone";
  }
  std::lock_guard guard(mutex_);
  if (written_.contains(identity)) {
    return shown + " holds a file this run wrote already; left alone";
  }
  return {};
}

void RunFiles::Wrote(const struct stat& output, const struct stat* replaced) {
  std::lock_guard guard(mutex_);
  written_.insert(IdentityOf(output));
  if (replaced != nullptr) replacedBy_[IdentityOf(*replaced)] = IdentityOf(output);
}

namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

void RunFiles::WroteName(const std::string& folder, const std::string& name) {
  std::lock_guard guard(mutex_);
  writtenNames_[folder].emplace(Folded(name), name);
}

std::string RunFiles::WhyNameKept(const std::string& folder, const std::string& name,
                                  const std::string& shown) const {
  std::lock_guard guard(mutex_);
  const auto names = writtenNames_.find(folder);
  if (names == writtenNames_.end()) return {};
  const auto found = names->second.find(Folded(name));
  if (found == names->second.end() || found->second == name) return {};
  const std::size_t slash = shown.rfind('/');
  const std::string where = slash == std::string::npos ? std::string() : shown.substr(0, slash + 1);
  return "a file of this run went to " + where + found->second +
         ", whose name differs only in case; left alone";
}

bool RunFiles::NamedMoreThanOnce(const FileIdentity& identity) const {
  return namedAgain_.contains(identity);
}

bool RunFiles::IsWalkedFile(const FileIdentity& walked, const struct stat& now) const {
  const FileIdentity identity = IdentityOf(now);
  if (identity == walked) return true;
  std::lock_guard guard(mutex_);
  FileIdentity expected = walked;
  for (std::size_t step = 0; step <= replacedBy_.size(); ++step) {
    if (identity == expected) return true;
    const auto next = replacedBy_.find(expected);
    if (next == replacedBy_.end()) return false;
    expected = next->second;
  }
  return false;
}

std::shared_ptr<const OpenFolder> RunFiles::OutputFolder(const MirroredFolder& folder,
                                                         std::string& error) {
  std::lock_guard guard(mutex_);
  return MakeOutputFolder(folder, error);
}

// Under the mutex. The output folder itself is made as mkdir -p makes it; the folders below
// it like their sources: private while they are made, then with the source folder's owner,
// group and permission bits (so never wider), where the process may give them. A folder that
// exists already is taken as it is, but never through a link.
std::shared_ptr<const OpenFolder> RunFiles::MakeOutputFolder(const MirroredFolder& folder,
                                                             std::string& error) {
  if (auto found = outputFolders_.find(&folder); found != outputFolders_.end()) {
    return found->second;
  }
  int descriptor = -1;
  if (!folder.parent) {
    if (error = MakeFolders(calls_, outputFolder_); !error.empty()) return nullptr;
    descriptor =
        calls_.openat(AT_FDCWD, outputFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) {
      error = SystemError("cannot open the output folder", errno);
      return nullptr;
    }
  } else {
    const std::shared_ptr<const OpenFolder> parent = MakeOutputFolder(*folder.parent, error);
    if (!parent) return nullptr;
    const char* name = folder.name.c_str();
    const bool made = calls_.mkdirat(parent->Descriptor(), name, 0700) == 0;
    if (!made && errno != EEXIST) {
      error = SystemError("cannot make the output folder", errno);
      return nullptr;
    }
    descriptor = calls_.openat(parent->Descriptor(), name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (descriptor < 0) {
      error = SystemError("cannot open the output folder", errno);
      return nullptr;
    }
    if (made) {
      const struct stat& source = folder.source;
      if (source.st_uid != calls_.geteuid() || source.st_gid != calls_.getegid()) {
        if (calls_.fchown(descriptor, source.st_uid, source.st_gid) != 0) {
          (void)calls_.fchown(descriptor, static_cast<uid_t>(-1), source.st_gid);
        }
      }
      if (calls_.fchmod(descriptor, source.st_mode & 07777) != 0) {
        error = SystemError("cannot set the output folder's permissions", errno);
        calls_.close(descriptor);
        return nullptr;
      }
    }
  }
  // A folder that was there already may have been made by someone else to read what goes
  // into it: it must be the caller's, root's or (below the output folder) the owner's of the
  // folder it mirrors, and below the output folder no wider open than that folder.
  struct stat existing {};
  if (calls_.fstat(descriptor, &existing) != 0) {
    error = SystemError("cannot read the output folder", errno);
    calls_.close(descriptor);
    return nullptr;
  }
  const bool mirrorsOwner = folder.parent && existing.st_uid == folder.source.st_uid;
  if (existing.st_uid != calls_.geteuid() && existing.st_uid != 0 && !mirrorsOwner) {
    error = "an output folder that was there already belongs to another user; nothing written";
    calls_.close(descriptor);
    return nullptr;
  }
  if (folder.parent && (existing.st_mode & 0777 & ~(folder.source.st_mode & 0777)) != 0) {
    error =
        "an output folder that was there already is open wider than the folder it mirrors; "
        "nothing written";
    calls_.close(descriptor);
    return nullptr;
  }
  auto opened = std::make_shared<const OpenFolder>(descriptor, calls_);
  outputFolders_.emplace(&folder, opened);
  return opened;
}

}  // namespace kavrel::cli
