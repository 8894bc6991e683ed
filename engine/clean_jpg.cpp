#include "engine/clean_jpg.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace kavrel {

namespace {

// The block the copy moves at a time.
constexpr std::size_t kCopyBlockSize = 65528;

constexpr std::string_view kTemporarySuffix = ".TMP";
constexpr std::string_view kBackupSuffix = ".BAK";

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string WithTrailingSeparator(std::string_view folder) {
  std::string path(folder);
  if (path.empty() || !IsFolderSeparator(path.back())) path += kHostSeparator;
  return path;
}

std::span<const std::byte> Bytes(const HeaderRecord& header) {
  return std::as_bytes(std::span(header));
}

}  // namespace

FileTime ToDosResolution(FileTime time) {
  const std::int64_t odd = ((time.seconds % 2) + 2) % 2;  // 1 for odd seconds, also before 1970
  return {time.seconds - odd, 0};
}

HeaderRecord NormaliseHeader(const HeaderRecord& header) {
  HeaderRecord normalised = header;
  normalised[0] = 0xFF;
  normalised[1] = 0xD8;
  normalised[2] = 0xFF;
  normalised[3] = 0xE0;
  normalised[4] = 0x00;
  normalised[5] = 0x10;
  normalised[18] = 0;
  normalised[19] = 0;
  return normalised;
}

CleanEngine::CleanEngine(Edition edition, FileServices& files, Reporter& reporter,
                         CleanTotals& totals, CleanOptions options)
    : rules_(RulesFor(edition)),
      files_(files),
      reporter_(reporter),
      totals_(totals),
      options_(rules_.console ? CleanOptions{} : std::move(options)) {
  // A backup is only ever made beside the source.
  if (!options_.SameOutput) options_.Backup = false;
}

bool CleanEngine::PassedOver(const PathParts& parts) const {
  if (rules_.temporaryExtension.empty()) return false;
  const std::string extension = UpCaseStr(parts.extension);
  return extension == rules_.temporaryExtension || extension == rules_.backupExtension;
}

// A per-file text: always on the console, with MoreInfo in the desktop edition.
void CleanEngine::Detail(std::string_view line) {
  if (rules_.console || options_.MoreInfo) reporter_.WriteLn(line);
}

void CleanEngine::CountCleaned(std::int64_t bytesRemoved) {
  totals_.FilesCleaned += 1;
  totals_.BytesRemoved += bytesRemoved;
}

void CleanEngine::CleanJPG(std::string_view fullName) {
  const PathParts parts = rules_.split(fullName, kHostPathStyle);
  if (rules_.console) {
    // The console programs create these names in the folder they search.
    if (PassedOver(parts)) return;
    reporter_.WriteLn("");
    reporter_.Write(Concat({"Opening file ", fullName, "..."}));
  } else if (options_.MoreInfo) {
    reporter_.Write(Concat({"Processing ", parts.name, "..."}));
  }

  // No other Kavrel process cleans a file of the folder where this file's temporary and
  // backup names are made until this file is done: two runs in one folder would otherwise
  // take each other's copies for old backups. A folder held too long is reported as a file
  // that cannot be opened. A name with a drive and no folder ("P:a.jpg") has its names made
  // in the current folder of that drive.
  std::string lockedFolder = OutputFolder(parts);
  if (lockedFolder.empty()) lockedFolder = DriveOf(fullName, kHostPathStyle);
  const LockResult lock = files_.LockFolder(lockedFolder);
  if (lock.code != io::kOk) {
    ReportCannotOpen(lock.code);
    totals_.FilesInError += 1;
    return;
  }

  const ScanSettings settings{rules_, files_, reporter_, rules_.console || options_.MoreInfo};
  ScanResult scan = ScanHeader(settings, fullName);
  switch (scan.outcome) {
    case ScanOutcome::kCannotOpen:
    case ScanOutcome::kNotJpeg:
    case ScanOutcome::kHeaderNotFound:
    case ScanOutcome::kNotJfif:
      totals_.FilesInError += 1;
      return;
    case ScanOutcome::kErrorInFile:
      if (!rules_.console) HandleCorruptFile(fullName);
      totals_.FilesInError += 1;
      return;
    case ScanOutcome::kDataNotFound:
    case ScanOutcome::kAlreadyClean:
      return;
    case ScanOutcome::kCleanable:
      break;
  }
  if (rules_.console) {
    CleanInPlace(fullName, parts, scan);
  } else {
    CleanToOutput(fullName, parts, scan);
  }
}

std::string CleanEngine::OutputFolder(const PathParts& parts) const {
  if (rules_.console || options_.SameOutput) return parts.folder;
  return WithTrailingSeparator(options_.OutputPath);
}

void CleanEngine::ReportCannotOpen(IoResult code) {
  if (rules_.console) {
    reporter_.ShowIOError(code);
  } else if (options_.MoreInfo) {
    reporter_.WriteLn("Can't open: " + std::to_string(code & 0xFF));
  }
}

bool CleanEngine::MadeThisRun(File& backup) {
  const IdentityResult identity = backup.Identity();
  return identity.code == io::kOk && backupsMade_.contains(identity.identity);
}

void CleanEngine::RememberBackup(const IdentityResult& source) {
  if (source.code == io::kOk) backupsMade_.insert(source.identity);
}

void CleanEngine::HandleCorruptFile(std::string_view fullName) {
  if (options_.DeleteCorrupt) {
    // Read-only, hidden and system files are deleted too.
    files_.SetAttributes(fullName, FileAttributes::ArchiveOnly());
    reporter_.Write(files_.Delete(fullName) == io::kOk ? ": deleted" : ": can't delete");
  }
  reporter_.WriteLn("");
}

// Copies `range` of the source to the target's current position: inside the system where it
// can, else block by block through one buffer. A source that ends early gives what it has.
IoResult CleanEngine::CopyRange(File& source, File& target, ByteRange range) {
  if (range.length <= 0) return io::kOk;
  if (const IoResult moved = source.Seek(range.offset); moved != io::kOk) return moved;
  const ReadResult transferred = source.TransferTo(target, range.length);
  if (transferred.code == io::kOk) return io::kOk;
  if (transferred.code != io::kNotSupported) return transferred.code;

  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kCopyBlockSize);
  std::int64_t left = range.length;
  while (left > 0) {
    const auto asked = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(kCopyBlockSize)));
    const std::span<std::byte> block(buffer.get(), asked);
    const ReadResult read = source.Read(block);
    if (read.code != io::kOk) return read.code;
    if (read.count > 0) {
      const auto chunk = block.first(static_cast<std::size_t>(read.count));
      if (const IoResult wrote = target.Write(chunk); wrote != io::kOk) return wrote;
    }
    if (read.count < static_cast<std::int64_t>(asked)) break;  // the end of the source
    left -= read.count;
  }
  return io::kOk;
}

CleanEngine::CopyOutcome CleanEngine::WriteCleanedCopy(ScanResult& scan,
                                                       const std::string& temporary, bool syncFirst,
                                                       bool keepTime) {
  File& source = *scan.file;
  // The copy is made for the source's readers only, from its first byte on.
  OpenResult created = files_.Create(temporary, source.Access());
  if (created.code != io::kOk) return {created.code, false};
  File& target = *created.file;

  const HeaderRecord header = NormaliseHeader(scan.header);
  if (const IoResult wrote = target.Write(Bytes(header)); wrote != io::kOk) return {wrote, true};

  std::optional<FileTime> sourceTime;
  auto readSourceTime = [&] {
    const TimeResult time = source.GetModificationTime();
    if (time.code == io::kOk) sourceTime = time.time;
  };
  if (keepTime && rules_.readsTimeBeforeCopy) readSourceTime();

  // The Adobe segment, then the kept data from the first kept marker to the end.
  if (const IoResult copied = CopyRange(source, target, scan.adobeSegment); copied != io::kOk) {
    return {copied, true};
  }
  const std::int64_t keptFrom = scan.dataPosition - 2;
  const ByteRange kept{keptFrom, scan.fileSize - keptFrom};
  if (const IoResult copied = CopyRange(source, target, kept); copied != io::kOk) {
    return {copied, true};
  }

  // The date travels at the 2-second resolution of the format the design keeps it in. A
  // failure to copy it leaves the cleaned file with the time of its writing.
  if (keepTime) {
    if (!rules_.readsTimeBeforeCopy) readSourceTime();
    if (sourceTime) target.SetModificationTime(ToDosResolution(*sourceTime));
  }
  // A copy that is about to take the place of the only copy must be on the medium first.
  if (syncFirst) {
    if (const IoResult synced = target.Sync(); synced != io::kOk) return {synced, true};
  }
  if (const IoResult closed = source.Close(); closed != io::kOk) return {closed, true};
  if (const IoResult closed = target.Close(); closed != io::kOk) return {closed, true};
  return {io::kOk, true};
}

void CleanEngine::CleanInPlace(std::string_view fullName, const PathParts& parts,
                               ScanResult& scan) {
  const std::string temporary = Concat({parts.folder, parts.name, kTemporarySuffix});
  const std::string backup = Concat({parts.folder, parts.name, kBackupSuffix});
  reporter_.Write("Cleaning JPEG...");
  const IdentityResult source = scan.file->Identity();

  // A copy that could not be written completely never replaces anything.
  const CopyOutcome copy = WriteCleanedCopy(scan, temporary, /*syncFirst=*/false,
                                            /*keepTime=*/true);
  scan.file.reset();
  if (copy.failure != io::kOk) {
    reporter_.ShowIOError(copy.failure);
    if (copy.temporaryCreated) reporter_.ShowIOError(files_.Delete(temporary));
    totals_.FilesInError += 1;
    return;
  }

  // An old backup of the same name makes way, unless it is read-only or was made by this very
  // run (photo.jpg and photo.jpeg share one backup name): then the rename below fails on the
  // name that is taken, and this file stays as it is.
  if (OpenResult old = files_.Open(backup, OpenMode::kReadWrite); old.code == io::kOk) {
    const bool ours = MadeThisRun(*old.file);
    old.file.reset();
    if (!ours) reporter_.ShowIOError(files_.Delete(backup));
  }
  if (const IoResult renamed = files_.Rename(fullName, backup); renamed != io::kOk) {
    // The source keeps its name and content; the copy goes.
    reporter_.ShowIOError(renamed);
    reporter_.ShowIOError(files_.Delete(temporary));
    totals_.FilesInError += 1;
    return;
  }
  RememberBackup(source);
  if (const IoResult renamed = files_.Rename(temporary, fullName); renamed != io::kOk) {
    // The unaltered content takes its name back. Should even that fail, it stays under the
    // backup name and the cleaned copy under the temporary name: nothing is lost.
    reporter_.ShowIOError(renamed);
    const IoResult restored = files_.Rename(backup, fullName);
    reporter_.ShowIOError(restored);
    if (restored == io::kOk) reporter_.ShowIOError(files_.Delete(temporary));
    totals_.FilesInError += 1;
    return;
  }
  reporter_.WriteLn("Cleaned " + std::to_string(scan.bytesRemoved) + " bytes.");
  CountCleaned(scan.bytesRemoved);
}

void CleanEngine::CleanToOutput(std::string_view fullName, const PathParts& parts,
                                ScanResult& scan) {
  const std::string refused =
      "Can clean " + std::to_string(scan.bytesRemoved) + " bytes (overwrite disabled)";
  if (options_.SameOutput && !options_.Overwrite) {
    Detail(refused);
    return;
  }
  const std::string folder = OutputFolder(parts);
  // In place, the target is the source itself, by the very name it was given.
  const std::string target = options_.SameOutput
                                 ? std::string(fullName)
                                 : Concat({folder, parts.name, ".", parts.extension});
  const std::string temporary = Concat({folder, parts.name, kTemporarySuffix});
  const std::string backup = Concat({folder, parts.name, kBackupSuffix});

  // In another folder the target may exist already; the source itself always does.
  bool targetExists = false;
  if (!options_.SameOutput) {
    targetExists = files_.Open(target, OpenMode::kRead).code == io::kOk;
    if (targetExists && !options_.Overwrite) {
      reporter_.WriteLn(refused);  // written also without MoreInfo
      return;
    }
  }

  const bool replacesAName = !options_.Backup && (options_.SameOutput || targetExists);
  const IdentityResult source = scan.file->Identity();
  const CopyOutcome copy =
      WriteCleanedCopy(scan, temporary, /*syncFirst=*/replacesAName, options_.KeepDate);
  scan.file.reset();
  if (copy.failure != io::kOk) {
    if (copy.temporaryCreated) files_.Delete(temporary);
    Detail("Can't write TMP");
    totals_.FilesInError += 1;
    return;
  }
  if (options_.KeepDate) {
    const AttributesResult attributes = files_.GetAttributes(fullName);
    if (attributes.code == io::kOk) files_.SetAttributes(temporary, attributes.attributes);
  }

  if (!PutOutputInPlace(fullName, target, temporary, backup, targetExists, source)) {
    totals_.FilesInError += 1;
    return;
  }
  Detail("Cleaned " + std::to_string(scan.bytesRemoved) + " bytes");
  CountCleaned(scan.bytesRemoved);
}

// Gives the written copy the target's name. Without a backup the copy takes over the name in
// one atomic step, so there is no moment without a complete image under it.
bool CleanEngine::PutOutputInPlace(std::string_view fullName, const std::string& target,
                                   const std::string& temporary, const std::string& backup,
                                   bool targetExists, const IdentityResult& source) {
  auto readOnly = [&](std::string_view path) {
    const AttributesResult attributes = files_.GetAttributes(path);
    return attributes.code == io::kOk && attributes.attributes.ReadOnly();
  };
  if (options_.Backup) {
    // An old backup makes way, unless this batch made it for another file.
    if (OpenResult old = files_.Open(backup, OpenMode::kRead); old.code == io::kOk) {
      const bool ours = MadeThisRun(*old.file);
      old.file.reset();
      if (!ours) files_.Delete(backup);
    }
    if (files_.Rename(fullName, backup) != io::kOk) {
      Detail("Can't make backup");
      return false;
    }
    RememberBackup(source);
    if (files_.Rename(temporary, target) != io::kOk) {
      Detail("Can't rename TMP");
      return false;
    }
    return true;
  }
  if (options_.SameOutput) {
    if (readOnly(fullName)) {
      Detail("Can't erase source");
      return false;
    }
  } else if (targetExists && readOnly(target)) {
    Detail("Can't rename TMP");
    return false;
  }
  const bool replaces = options_.SameOutput || targetExists;
  const IoResult placed =
      replaces ? files_.Replace(temporary, target) : files_.Rename(temporary, target);
  if (placed != io::kOk) {
    Detail("Can't rename TMP");
    return false;
  }
  return true;
}

}  // namespace kavrel
