// The engine's per-file operation: scan one file, write its cleaned copy through a temporary
// file and put that copy in place, with the edition's backup, date and overwrite handling.
//
// The cleaned file is the normalised 20-byte JFIF header followed by the source's bytes from
// the first kept marker to the end, byte for byte. Whatever happens, the image survives: a
// failure while the copy is written leaves the source untouched and removes the partial
// temporary file; a failure while names are swapped leaves the unaltered content under the
// source's or the backup's name.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "engine/clean_options.h"
#include "engine/edition.h"
#include "engine/reporter.h"
#include "engine/scan_header.h"
#include "platform/file_services.h"

namespace kavrel {

// Truncates a time to the 2-second resolution of the MS-DOS date and time format, in UTC so
// that no daylight-saving shift can creep in.
FileTime ToDosResolution(FileTime time);

// The header written into every cleaned file: the record as read, with the APP0 length set
// to 16 and the thumbnail size to 0 x 0.
HeaderRecord NormaliseHeader(const HeaderRecord& header);

class CleanEngine {
 public:
  // The console editions ignore `options` and always run with the defaults.
  CleanEngine(Edition edition, FileServices& files, Reporter& reporter, CleanTotals& totals,
              CleanOptions options = {});

  // Cleans one file. Never fails as a whole: every problem is reported and counted.
  void CleanJPG(std::string_view fullName);

 private:
  struct CopyOutcome {
    IoResult failure = io::kOk;
    bool temporaryCreated = false;
  };

  bool PassedOver(const PathParts& parts) const;
  // The folder where the file's temporary and backup names are made.
  std::string OutputFolder(const PathParts& parts) const;
  // Whether an existing backup is one this engine made earlier in its run.
  bool MadeThisRun(File& backup);
  void RememberBackup(const IdentityResult& source);
  // The steps that leave the source under its backup name and the copy under its name.
  struct Swap {
    IoResult backup = io::kOk;  // the backup name
    IoResult placed = io::kOk;  // the copy under the source's name
    IoResult undone = io::kOk;  // the source's name given back after a failed `placed`
  };
  Swap SwapInBackup(std::string_view fullName, const std::string& backup,
                    const std::string& temporary, const IdentityResult& source);
  static IoResult CopyRange(File& source, File& target, ByteRange range);
  void Tell(const Say& say, std::string_view value = {});
  void HandleCorruptFile(std::string_view fullName);
  void CleanInPlace(std::string_view fullName, const PathParts& parts, ScanResult& scan);
  void CleanToOutput(std::string_view fullName, const PathParts& parts, ScanResult& scan);
  bool PutOutputInPlace(std::string_view fullName, const std::string& target,
                        const std::string& temporary, const std::string& backup, bool targetExists,
                        const IdentityResult& source);
  CopyOutcome WriteCleanedCopy(ScanResult& scan, const std::string& temporary, bool syncFirst,
                               bool keepTime);
  void CountCleaned(std::int64_t bytesRemoved);

  const EditionRules& rules_;
  FileServices& files_;
  Reporter& reporter_;
  CleanTotals& totals_;
  CleanOptions options_;
  // The files this run gave a backup name, by identity: a backup made in the run never makes
  // way for another file's.
  std::set<FileIdentity> backupsMade_;
};

}  // namespace kavrel
