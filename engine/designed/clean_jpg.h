// The engine's per-file operation: scan one file, write its cleaned copy through a temporary
// file and put that copy in place, with the edition's backup, date and overwrite handling.
//
// The cleaned file is the normalised 20-byte JFIF header followed by the source's bytes from
// the first kept marker to the end, byte for byte. Whatever happens, the image survives: a
// failure while the copy is written leaves the source untouched and removes the partial
// temporary file; a failure while names are swapped gives the source its name back and removes
// what the cleaning made, or, where even that fails, leaves the unaltered content under the
// source's or the backup's name.
//
// Durability: the copy is on the medium before it takes a name, a backup name is on the
// medium before the source's name goes to the copy, and a file is reported cleaned only once
// the copy under the source's name and the folder's entries are on the medium. File systems
// whose entries the host writes lazily (FAT, exFAT) are synced as a whole after every
// kFilesBetweenFileSystemSyncs files written, and when the run ends (SyncFileSystems).
#pragma once

#include <string>
#include <string_view>

#include "engine/clean_options.h"
#include "engine/designed/edition.h"
#include "engine/designed/scan_header.h"
#include "engine/reporter.h"
#include "engine/sorted_set.h"
#include "platform/file_services.h"

namespace kavrel {

// Truncates a time to the 2-second resolution of the MS-DOS date and time format, in UTC so
// that no daylight-saving shift can creep in.
FileTime ToDosResolution(FileTime time);

// The header written into every cleaned file: the record as read, with the APP0 length set
// to 16 and the thumbnail size to 0 x 0.
HeaderRecord NormaliseHeader(const HeaderRecord& header);

// How many files a run writes before the file systems it wrote to are synced as a whole
// (SyncFileSystems), where syncing files and folders does not put everything on the medium.
// Counted in files rather than seconds: the MS-DOS edition has no clock to ask, and a camera
// card takes a few dozen photos in a few seconds.
inline constexpr int kFilesBetweenFileSystemSyncs = 32;

class CleanEngine {
 public:
  // The console editions ignore `options` and always run with the defaults.
  CleanEngine(Edition edition, FileServices& files, Reporter& reporter, CleanTotals& totals,
              CleanOptions options = {});

  // Syncs what is left to sync (SyncFileSystems), quietly.
  ~CleanEngine();
  CleanEngine(const CleanEngine&) = delete;
  CleanEngine& operator=(const CleanEngine&) = delete;

  // Cleans one file. Never fails as a whole: every problem is reported and counted.
  void CleanJPG(std::string_view fullName);

  // Puts the file systems of every folder written to since the last call on the medium
  // (FileServices::SyncFileSystem). The front ends call it before they report a run's
  // summary. The first failure, kOk when there was none.
  IoResult SyncFileSystems();
  // After how many files written SyncFileSystems runs by itself during a run (1: after
  // every file).
  void SetFilesBetweenFileSystemSyncs(int files) { filesBetweenFileSystemSyncs_ = files; }

 private:
  struct CopyOutcome {
    IoResult failure = io::kOk;
    bool temporaryCreated = false;
    // Another program changed the source while it was read.
    bool sourceChanged = false;
  };

  bool PassedOver(const PathParts& parts) const;
  // The folder where the file's temporary and backup names are made.
  std::string OutputFolder(const PathParts& parts) const;
  // Whether an existing backup is one this engine made earlier in its run.
  bool MadeThisRun(File& backup);
  void RememberBackup(const IdentityResult& source);
  // Whether the file's backup name, which a file holds already, may hold another photo's
  // only original, which must never make way.
  bool BackupIsAnothers(std::string_view fullName, const PathParts& parts,
                        const std::string& backup, const std::string& temporary, File& sourceFile,
                        const IdentityResult& source);
  // Whether `entry`, a file of the folder in `parts`, is another JPEG file whose backup would
  // be the file `backup` names.
  bool SharesTheBackup(std::string_view fullName, const PathParts& parts, std::string_view entry,
                       const IdentityResult& backup, const IdentityResult& source);
  // The steps that leave the source under its backup name and the copy under its name.
  struct Swap {
    IoResult backup = io::kOk;  // the backup name, on the medium
    IoResult placed = io::kOk;  // the copy under the source's name, on the medium
    // The source's name given back after a failure of either (and the backup's second
    // name removed).
    IoResult undone = io::kOk;
    // The source's name was never taken away (the backup was a second name): the copy under
    // the temporary name may go whatever the undo gave.
    bool sourceKeptItsName = false;
    // The copy had taken the source's name when the step that failed came: no temporary
    // file is left.
    bool copyTookTheName = false;
  };
  Swap SwapInBackup(std::string_view fullName, std::string_view folder, const std::string& backup,
                    const std::string& temporary, const IdentityResult& source);
  // Puts a file that was just given its name, and its folder's entries, on the medium.
  IoResult MakeNameDurable(std::string_view name, std::string_view folder);
  // Remembers a folder whose file system SyncFileSystems syncs.
  void Wrote(std::string_view folder);
  // Syncs the file systems once enough files were written since the last time.
  void SyncFileSystemsWhenDue();
  static IoResult CopyRange(File& source, File& target, ByteRange range);
  void Tell(const Say& say, std::string_view value = {});
  void HandleCorruptFile(std::string_view fullName);
  void CleanInPlace(std::string_view fullName, const PathParts& parts, ScannedFile& scanned);
  void CleanToOutput(std::string_view fullName, const PathParts& parts, ScannedFile& scanned);
  bool PutOutputInPlace(std::string_view fullName, std::string_view folder,
                        const std::string& target, const std::string& temporary,
                        const std::string& backup, bool targetExists, const IdentityResult& source);
  CopyOutcome WriteCleanedCopy(ScannedFile& scanned, const std::string& temporary, bool syncFirst,
                               bool keepTime);
  void CountCleaned(std::int64_t bytesRemoved);

  const EditionRules& rules_;
  FileServices& files_;
  Reporter& reporter_;
  CleanTotals& totals_;
  CleanOptions options_;
  // The files this run gave a backup name, by identity: a backup made in the run never makes
  // way for another file's.
  SortedSet<FileIdentity> backupsMade_;
  // The folders written to since the file systems were last synced as a whole.
  SortedSet<std::string> foldersWritten_;
  int filesSinceFileSystemSync_ = 0;
  int filesBetweenFileSystemSyncs_ = kFilesBetweenFileSystemSyncs;
};

}  // namespace kavrel
