// Safe replacement of one file by its cleaned copy.
//
// The copy is made in the folder of the name it will take, as a file nobody else can have
// made or redirected: unnamed (O_TMPFILE) where the file system allows, so that a process
// killed while it writes leaves nothing behind; otherwise under a fresh random name, created
// exclusively and never through a link. The copy gets the source's owner and group (where
// the process may give them), its permission bits, extended attributes and nanosecond times,
// is flushed to the medium, and only then takes the name over: the two names are exchanged in
// one step, and what came out from under the name is checked to be the very file that was
// read (a file saved under the name meanwhile is put back). At every moment the name holds
// either the whole original or the whole copy. A copy that is not committed is removed when
// the Replacement goes.
//
// Shaped like a save file: every step returns an error text ("cannot create a file in the
// folder: No space left on device"), empty on success, and the first one is kept. The steps
// after a failure do nothing, Commit gives that first failure instead of putting anything
// in place, and the destructor discards the copy; so a caller may check once, at Commit.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/posix/system_calls.h"
#include "platform/temporary_names.h"

namespace kavrel {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return descriptor_; }
  bool Valid() const { return descriptor_ >= 0; }
  int Release();
  void Reset();

 private:
  int descriptor_ = -1;
};

// "what: strerror(error)".
std::string SystemError(std::string_view what, int error);

// Writes all of `bytes` at `offset`.
std::string WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::int64_t offset,
                    const PosixSystemCalls& calls = RealSystemCalls());
// Copies `length` bytes of `source` from `from` to `target` at `to`: inside the kernel where it
// can, else through a buffer. A source that ends early is an error: it changed while read.
std::string CopyAt(int source, std::int64_t from, int target, std::int64_t to, std::int64_t length,
                   const PosixSystemCalls& calls = RealSystemCalls());

// What a commit must respect.
struct CommitRules {
  // In place: the file that was read (open as `sourceDescriptor`, with status `source`). The
  // name must still hold it; what comes out from under the name is checked to be it.
  const struct stat* source = nullptr;
  int sourceDescriptor = -1;
  // In place: the original also keeps this name (its backup).
  const std::string* backupName = nullptr;
  // Whether a file that holds the name the copy (or the backup) is to take may make way:
  // empty when it may, else why not ("... is a file of this run"). Unset: anything may.
  std::function<std::string(const struct stat& occupant, bool forBackup)> whyKept;
};

enum class CommitOutcome {
  kDone,
  kChanged,  // the file under the name is not the one read: nothing was replaced
  kTaken,    // a name to take holds a file that must stay: nothing was replaced
  kFailed,
};

struct CommitResult {
  CommitOutcome outcome = CommitOutcome::kDone;
  std::string text;  // empty when done
  bool Done() const { return outcome == CommitOutcome::kDone; }
};

class Replacement {
 public:
  // The copy that is to take `name` in the folder open as `folder` (a descriptor that stays
  // open while this object lives).
  Replacement(int folder, std::string name, const PosixSystemCalls& calls = RealSystemCalls())
      : calls_(calls), folder_(folder), name_(std::move(name)) {}
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Makes the empty copy, readable and writable by its owner only until the source's
  // attributes are given to it.
  std::string Create();
  int Descriptor() const { return file_.Get(); }
  // Writes `bytes` into the copy at `offset`; copies `length` bytes of `source` from `from`
  // into the copy at `to` (see CopyAt).
  std::string Write(std::span<const std::uint8_t> bytes, std::int64_t offset);
  std::string CopyFrom(int source, std::int64_t from, std::int64_t to, std::int64_t length);
  // The first failure of a step; empty while every step went well.
  const std::string& Error() const { return error_; }

  // Owner and group where allowed, permission bits, extended attributes where the file
  // system and the process's rights allow: those of `source`, open with status `info`.
  std::string CopyAttributesFrom(int source, const struct stat& info);
  // The access and modification times of `info`, to the nanosecond. Last, since every write
  // sets the modification time.
  std::string SetTimesFrom(const struct stat& info);
  std::string Sync();
  // Whether the steps of a commit wait for the names to reach the disk (true unless told):
  // a file system in memory has no disk.
  void SyncNames(bool sync) { syncNames_ = sync; }

  // Puts the copy in the name's place, as the rules allow; see replacement.cpp for the steps.
  // At every moment the name holds the whole original or the whole copy, and each step is on
  // the disk before the next one takes away what it replaces. A backup carries its mark
  // before it has the backup's name, so that a run killed at any step leaves a backup the
  // next run knows for its own.
  CommitResult Commit(const CommitRules& rules);

 private:
  std::string Keep(std::string failed);
  std::string MakeFile();
  std::string GiveAttributes(int source, const struct stat& info);
  std::string GiveTimes(const struct stat& info);
  std::string Flush();
  // Gives the copy a name of its own in the folder, when it has none yet.
  std::string Name();
  CommitResult MakeBackup(const CommitRules& rules, bool& byRename);
  CommitResult CopyBackup(const CommitRules& rules);
  bool HoldsCopyOfSource(const CommitRules& rules, const struct stat& held);
  void MarkSource(const CommitRules& rules);
  void UnmarkSource(const CommitRules& rules);
  bool StillAt(const CommitRules& rules);  // the name holds the file read, unchanged
  CommitResult TakeName(const CommitRules& rules, bool backupByRename);
  CommitResult TakeNameByRenames(const CommitRules& rules, bool backupByRename);
  void UndoBackup(const CommitRules& rules);
  std::string PutBack();
  std::string SyncFolder();
  std::string SyncNames();  // the file and its folder, after a rename

  const PosixSystemCalls& calls_;
  int folder_;
  std::string name_;
  UniqueFd file_;
  std::string temporaryName_;  // empty while the copy is unnamed
  std::string oldBackup_;      // an older backup, aside until the new state is durable
  // Where the file system has no hard links: the backup, a copy of the original, under a
  // temporary name until it takes the backup's.
  std::unique_ptr<Replacement> backupCopy_;
  bool sourceMarked_ = false;  // this commit gave the original the backup's mark
  std::string sourceOldMark_;  // the mark the original carried before, if any
  bool backupMade_ = false;    // this commit gave the original the backup's name
  bool syncNames_ = true;
  std::string error_;  // the first failure of a step
  bool committed_ = false;
  bool nameTaken_ = false;  // the copy took the name: the commit's new state stands
};

// Whether the file system of `folder` keeps its allocation and folder entries in memory
// until it is synced as a whole (FAT, exFAT, and FUSE, which is how exFAT is often mounted):
// there an fsync of the file and its folder does not make a rename durable.
bool NeedsWholeSync(int folder, const PosixSystemCalls& calls = RealSystemCalls());
bool LazyFileSystem(long type);  // the same, by the file system's statfs f_type
// Whether a file system of this type (statfs f_type) keeps everything in memory (tmpfs, ramfs):
// there is no disk to sync.
bool InMemoryFileSystem(long type);

// Syncs the lazy file systems a run wrote to: at most every `interval` while the run goes on,
// and all of them when it ends, before its summary. Shared by the threads of a run.
class LazyFileSystemSync {
 public:
  static constexpr std::chrono::milliseconds kInterval{2000};
  explicit LazyFileSystemSync(const PosixSystemCalls& calls = RealSystemCalls(),
                              std::chrono::milliseconds interval = kInterval)
      : calls_(calls), interval_(interval) {}
  // A file was replaced in `folder` (a descriptor that stays open for the run), on the
  // file system `device`.
  void Wrote(int folder, dev_t device);
  // A name that held a replaced file was removed from `folder` (a descriptor that stays open
  // for the run): the removal is made durable at the end, so that no power cut after the
  // summary brings the replaced original back under a temporary name.
  void Removed(int folder);
  // Syncs what is still unsynced; an error text when a sync failed.
  std::string Finish();

 private:
  struct Volume {
    int folder = -1;
    bool lazy = false;
    bool dirty = false;
    std::chrono::steady_clock::time_point synced;
  };
  const PosixSystemCalls& calls_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::map<dev_t, Volume> volumes_;
  std::set<int> removedIn_;
  int failure_ = 0;
};

// The extended attribute a backup made by kavrel carries: the name of the file it is the
// original of. Only a file with it may make way for a newer backup of that file.
inline constexpr const char* kBackupAttribute = "user.kavrel.backup-of";
// The mark of an output kavrel wrote with -o: the absolute name of the file it was made from.
// A later output of that same file may replace it; nothing else may.
inline constexpr const char* kOutputAttribute = "user.kavrel.output-of";

// Removes the copies a killed run left in `folder` under temporary names (regular files of
// this user only). Safe only while the folder is held against every other Kavrel process.
void RemoveLeftTemporaries(const std::string& folder,
                           const PosixSystemCalls& calls = RealSystemCalls());

}  // namespace kavrel
