#include "engine/designed/clean_jpg.h"

#include "engine/cleaning_plan.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace kavrel {

namespace {

// The block the copy moves at a time.
constexpr std::size_t kCopyBlockSize = 65528;

// KAVREL.COM, a real-mode program of its own, cleans only as the console editions do: the
// desktop edition's placement by settings would take space its 64 KB cannot spare.
#ifdef KAVREL_REAL_MODE_DOS
constexpr bool kPlacesBySettings = false;
#else
constexpr bool kPlacesBySettings = true;
#endif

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

// The extensions of the names the console editions make themselves, with or without the dot.
bool IsTemporaryOrBackupExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const std::string upper = UpCaseStr(extension);
  return upper == kTemporarySuffix.substr(1) || upper == kBackupSuffix.substr(1);
}

// Whether `copy` ends with the bytes `original` ends with, as the complete cleaned copy of
// an original does; a copy a run left unfinished does not.
bool EndsAlike(File& copy, File& original) {
  constexpr std::int64_t kCompared = 16;
  const SizeResult copySize = copy.Size();
  const SizeResult originalSize = original.Size();
  if (copySize.code != io::kOk || originalSize.code != io::kOk || copySize.size < kCompared ||
      copySize.size > originalSize.size) {
    return false;
  }
  std::array<std::byte, kCompared> copyEnd{};
  std::array<std::byte, kCompared> originalEnd{};
  if (copy.Seek(copySize.size - kCompared) != io::kOk ||
      original.Seek(originalSize.size - kCompared) != io::kOk) {
    return false;
  }
  const ReadResult copyRead = copy.Read(copyEnd);
  const ReadResult originalRead = original.Read(originalEnd);
  return copyRead.code == io::kOk && originalRead.code == io::kOk && copyRead.count == kCompared &&
         originalRead.count == kCompared && copyEnd == originalEnd;
}

bool SameFile(const IdentityResult& one, const IdentityResult& other) {
  return one.code == io::kOk && other.code == io::kOk && one.identity == other.identity;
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
      options_(rules_.fixedOptions ? CleanOptions{} : std::move(options)) {
  // A backup is only ever made beside the source.
  if (!options_.SameOutput) options_.Backup = false;
}

CleanEngine::~CleanEngine() { (void)SyncFileSystems(); }

IoResult CleanEngine::SyncFileSystems() {
  IoResult first = io::kOk;
  for (const std::string& folder : foldersWritten_) {
    const IoResult synced = files_.SyncFileSystem(folder);
    if (first == io::kOk) first = synced;
  }
  foldersWritten_.Clear();
  filesSinceFileSystemSync_ = 0;
  return first;
}

void CleanEngine::Wrote(std::string_view folder) {
  foldersWritten_.Insert(folder);
  ++filesSinceFileSystemSync_;
}

void CleanEngine::SyncFileSystemsWhenDue() {
  if (filesSinceFileSystemSync_ < filesBetweenFileSystemSyncs_) return;
  // A failure here is no failure of the file just cleaned, whose own syncs succeeded; the
  // folders stay due, and the end of the run reports what fails then.
  SortedSet<std::string> due = foldersWritten_;
  if (SyncFileSystems() != io::kOk) foldersWritten_ = std::move(due);
}

IoResult CleanEngine::MakeNameDurable(std::string_view name, std::string_view folder) {
  if (const IoResult synced = files_.SyncFile(name); synced != io::kOk) return synced;
  return files_.SyncFolder(folder);
}

bool CleanEngine::PassedOver(const PathParts& parts) const {
  if (rules_.temporaryExtension.empty()) return false;
  const std::string extension = UpCaseStr(parts.extension);
  return extension == rules_.temporaryExtension || extension == rules_.backupExtension;
}

void CleanEngine::Tell(const Say& say, std::string_view value) {
  kavrel::Tell(reporter_, say, options_.MoreInfo, value);
}

void CleanEngine::CountCleaned(std::int64_t bytesRemoved) {
  totals_.FilesCleaned += 1;
  totals_.BytesRemoved += bytesRemoved;
}

void CleanEngine::CleanJPG(std::string_view fullName) {
  const PathParts parts = rules_.split(fullName, kHostPathStyle);
  // The console programs create these names in the folder they search.
  if (PassedOver(parts)) return;
  const EditionTexts& texts = rules_.texts;
  if (texts.blankLineBeforeEachFile) reporter_.WriteLn("");
  Tell(texts.fileStart, texts.fileStartShowsFullName ? fullName : std::string_view(parts.name));

  const ScanSettings settings{rules_, files_, reporter_, options_.MoreInfo};
  // No other Kavrel process cleans a file of the folder where this file's temporary and
  // backup names are made until this file is done: two runs in one folder would otherwise
  // take each other's copies for old backups. A folder held too long is reported as a file
  // that cannot be opened. A name with a drive and no folder ("P:a.jpg") has its names made
  // in the current folder of that drive.
  std::string lockedFolder = OutputFolder(parts);
  if (lockedFolder.empty()) lockedFolder = DriveOf(fullName, kHostPathStyle);
  const LockResult lock = files_.LockFolder(lockedFolder);
  if (lock.code != io::kOk) {
    ReportCannotOpen(settings, lock.code);
    totals_.FilesInError += 1;
    return;
  }

  ScannedFile scanned = OpenAndScan(settings, fullName);
  switch (scanned.scan.outcome) {
    case ScanOutcome::kCannotOpen:
    case ScanOutcome::kNotJpeg:
    case ScanOutcome::kHeaderNotFound:
    case ScanOutcome::kNotJfif:
      totals_.FilesInError += 1;
      return;
    case ScanOutcome::kErrorInFile:
      if (rules_.deletesCorruptFiles) HandleCorruptFile(fullName);
      totals_.FilesInError += 1;
      return;
    case ScanOutcome::kDataNotFound:
    case ScanOutcome::kAlreadyClean:
      return;
    case ScanOutcome::kCleanable:
      break;
  }
  switch (rules_.placement) {
    case Placement::kOverTheSourceWithBackup:
      CleanInPlace(fullName, parts, scanned);
      break;
    case Placement::kBySettings:
      if constexpr (kPlacesBySettings) CleanToOutput(fullName, parts, scanned);
      break;
  }
  SyncFileSystemsWhenDue();
}

std::string CleanEngine::OutputFolder(const PathParts& parts) const {
  if (rules_.placement == Placement::kOverTheSourceWithBackup || options_.SameOutput) {
    return parts.folder;
  }
  return WithTrailingSeparator(options_.OutputPath);
}

bool CleanEngine::MadeThisRun(File& backup) {
  const IdentityResult identity = backup.Identity();
  return identity.code == io::kOk && backupsMade_.Contains(identity.identity);
}

void CleanEngine::RememberBackup(const IdentityResult& source) {
  if (source.code == io::kOk) backupsMade_.Insert(source.identity);
}

// photo.jpg and photo.jpeg share the backup name photo.BAK, whichever of them was cleaned
// first and in whichever run: the backup there may be the other's only original, so this file
// is left alone in every run, not only in the run that made that backup. So it is when the
// temporary name holds the backup's complete cleaned copy: a cleaning stopped between its two
// renames left a photo under these two names only. (A copy a run left unfinished, or one
// that ends as this file does, is this file's own, and goes as ever.)
bool CleanEngine::BackupIsAnothers(std::string_view fullName, const PathParts& parts,
                                   const std::string& backup, const std::string& temporary,
                                   File& sourceFile, const IdentityResult& source) {
  OpenResult old = files_.Open(backup, OpenMode::kRead);
  if (old.code != io::kOk) return false;  // no backup, or one the swap cannot replace anyway
  const IdentityResult held = old.file->Identity();
  // The source's own second name, left by a run stopped after the first step.
  if (SameFile(held, source)) return false;
  if (MadeThisRun(*old.file)) return true;
  if (OpenResult copy = files_.Open(temporary, OpenMode::kRead);
      copy.code == io::kOk && EndsAlike(*copy.file, *old.file) &&
      !EndsAlike(*copy.file, sourceFile)) {
    return true;
  }

  FindResult found = files_.FindFirst(parts.folder + parts.name + ".*", attr::kSearchFiles);
  if (found.code != io::kOk) return true;  // the source matches: a search that fails proves nothing
  FoundEntry entry = std::move(found.first);
  for (;;) {
    if (SharesTheBackup(fullName, parts, entry.name, held, source)) return true;
    FileSearch::NextResult next = found.search->FindNext();
    if (next.code == io::kNoMoreFiles) return false;
    if (next.code != io::kOk) return true;
    entry = std::move(next.entry);
  }
}

bool CleanEngine::SharesTheBackup(std::string_view fullName, const PathParts& parts,
                                  std::string_view entry, const IdentityResult& backup,
                                  const IdentityResult& source) {
  const std::string path = Concat({parts.folder, entry});
  if (path == fullName) return false;
  const PathParts other = rules_.split(path, kHostPathStyle);
  if (IsTemporaryOrBackupExtension(other.extension)) return false;
  if (UpCaseStr(other.name) != UpCaseStr(parts.name)) return false;
  OpenResult opened = files_.Open(path, OpenMode::kRead);
  if (opened.code != io::kOk) return true;  // what it holds is unknown
  if (SameFile(opened.file->Identity(), source)) return false;
  // Only a JPEG file is ever cleaned, and so given a backup.
  std::array<std::byte, 2> start{};
  const ReadResult read = opened.file->Read(start);
  if (read.code != io::kOk) return true;
  if (read.count < 2 || start[0] != std::byte{0xFF} || start[1] != std::byte{0xD8}) return false;
  if (other.name == parts.name) return true;
  // Names that differ in case only are one name or two as the file system has it.
  OpenResult its = files_.Open(Concat({other.folder, other.name, kBackupSuffix}), OpenMode::kRead);
  return its.code == io::kOk && SameFile(its.file->Identity(), backup);
}

void CleanEngine::HandleCorruptFile(std::string_view fullName) {
  if (options_.DeleteCorrupt) {
    // Read-only, hidden and system files are deleted too.
    files_.SetAttributes(fullName, FileAttributes::ArchiveOnly());
    Tell(files_.Delete(fullName) == io::kOk ? rules_.texts.corruptDeleted
                                            : rules_.texts.corruptNotDeleted);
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

CleanEngine::CopyOutcome CleanEngine::WriteCleanedCopy(ScannedFile& scanned,
                                                       const std::string& temporary, bool syncFirst,
                                                       bool keepTime) {
  File& source = *scanned.file;
  // The copy is made for the source's readers only, from its first byte on.
  OpenResult created = files_.Create(temporary, source.Access());
  if (created.code != io::kOk) return {created.code, false};
  File& target = *created.file;

  std::optional<FileTime> sourceTime;
  auto readSourceTime = [&] {
    const TimeResult time = source.GetModificationTime();
    if (time.code == io::kOk) sourceTime = time.time;
  };
  if (keepTime && rules_.readsTimeBeforeCopy) readSourceTime();

  // The new header, the Adobe segment, then the kept data from the first kept marker on.
  for (const PlanPiece& piece : DesignedPlan(scanned.scan).pieces) {
    const IoResult done = piece.IsCopy() ? CopyRange(source, target, piece.copied)
                                         : target.Write(std::as_bytes(std::span(piece.written)));
    if (done != io::kOk) return {done, true};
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
  // The copy holds what the source held when it was opened only if nothing wrote to it since:
  // a program saving the photo in place while it was read would leave a copy cut at the
  // offsets of one version from the bytes of another. Asked once the copy is complete, before
  // any name changes; such a source is reported as one another program has open.
  if (source.ChangedSinceOpened()) return {io::kSharingViolation, true, true};
  if (const IoResult closed = source.Close(); closed != io::kOk) return {closed, true};
  if (const IoResult closed = target.Close(); closed != io::kOk) return {closed, true};
  return {io::kOk, true};
}

void CleanEngine::CleanInPlace(std::string_view fullName, const PathParts& parts,
                               ScannedFile& scanned) {
  const ScanResult& scan = scanned.scan;
  const std::string temporary = Concat({parts.folder, parts.name, kTemporarySuffix});
  const std::string backup = Concat({parts.folder, parts.name, kBackupSuffix});
  Tell(rules_.texts.cleaning);
  const IdentityResult source = scanned.file->Identity();
  if (BackupIsAnothers(fullName, parts, backup, temporary, *scanned.file, source)) {
    reporter_.ShowIOError(rules_.nameTakenError);
    totals_.FilesInError += 1;
    return;
  }

  // A copy that could not be written completely never replaces anything.
  const CopyOutcome copy = WriteCleanedCopy(scanned, temporary, /*syncFirst=*/true,
                                            /*keepTime=*/true);
  scanned.file.reset();
  if (copy.temporaryCreated) Wrote(parts.folder);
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
  const Swap swap = SwapInBackup(fullName, parts.folder, backup, temporary, source);
  if (swap.backup != io::kOk || swap.placed != io::kOk) {
    // The unaltered content has its name back and the copy goes. Should the name not come
    // back, the source stays under the backup name and the cleaned copy under the temporary
    // name: nothing is lost.
    reporter_.ShowIOError(swap.backup != io::kOk ? swap.backup : swap.placed);
    reporter_.ShowIOError(swap.undone);
    if (!swap.copyTookTheName && (swap.undone == io::kOk || swap.sourceKeptItsName)) {
      reporter_.ShowIOError(files_.Delete(temporary));
    }
    totals_.FilesInError += 1;
    return;
  }
  Tell(rules_.texts.cleaned, std::to_string(scan.bytesRemoved));
  CountCleaned(scan.bytesRemoved);
}

void CleanEngine::CleanToOutput(std::string_view fullName, const PathParts& parts,
                                ScannedFile& scanned) {
  const ScanResult& scan = scanned.scan;
  const EditionTexts& texts = rules_.texts;
  const std::string removed = std::to_string(scan.bytesRemoved);
  if (options_.SameOutput && !options_.Overwrite) {
    Tell(texts.overwriteDisabledInPlace, removed);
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
      Tell(texts.overwriteDisabledElsewhere, removed);
      return;
    }
  }

  const IdentityResult source = scanned.file->Identity();
  if (options_.Backup &&
      BackupIsAnothers(fullName, parts, backup, temporary, *scanned.file, source)) {
    Tell(texts.cantMakeBackup);
    totals_.FilesInError += 1;
    return;
  }
  const CopyOutcome copy =
      WriteCleanedCopy(scanned, temporary, /*syncFirst=*/true, options_.KeepDate);
  scanned.file.reset();
  if (copy.temporaryCreated) Wrote(folder);
  if (copy.failure != io::kOk) {
    if (copy.temporaryCreated) files_.Delete(temporary);
    if (copy.sourceChanged) {
      ReportCannotOpen({rules_, files_, reporter_, options_.MoreInfo}, copy.failure);
    } else {
      Tell(texts.cantWriteTemporary);
    }
    totals_.FilesInError += 1;
    return;
  }
  if (options_.KeepDate) {
    const AttributesResult attributes = files_.GetAttributes(fullName);
    if (attributes.code == io::kOk) files_.SetAttributes(temporary, attributes.attributes);
  }

  if (!PutOutputInPlace(fullName, folder, target, temporary, backup, targetExists, source)) {
    totals_.FilesInError += 1;
    return;
  }
  Tell(texts.cleaned, removed);
  CountCleaned(scan.bytesRemoved);
}

// The source gets its backup name and the copy the source's name. Where the file system has
// hard links, the backup is a second name of the source and the copy then takes over the
// source's name in one atomic step: at no moment is the source's name without a complete
// image, so a run killed between the two steps leaves nothing that the next run could take
// for another photo's old backup. Elsewhere the source is renamed, then the copy; so is a
// read-only source, whose name Windows lets no other file take over.
//
// Each name is on the medium before the next step: the backup's before the source's name
// goes to the copy, so that a power cut leaves the photo whole under one of the two names.
// When a step fails, the source gets its name back before anything else happens, and what
// this file's cleaning made goes (the second name; the caller removes the copy).
CleanEngine::Swap CleanEngine::SwapInBackup(std::string_view fullName, std::string_view folder,
                                            const std::string& backup, const std::string& temporary,
                                            const IdentityResult& source) {
  Swap swap;
  const AttributesResult attributes = files_.GetAttributes(fullName);
  const bool readOnly = attributes.code == io::kOk && attributes.attributes.ReadOnly();
  swap.backup = readOnly ? io::kNotSupported : files_.Link(fullName, backup);
  const bool linked = swap.backup == io::kOk;
  if (swap.backup == io::kNotSupported) swap.backup = files_.Rename(fullName, backup);
  if (swap.backup != io::kOk) {
    swap.sourceKeptItsName = true;
    return swap;
  }
  RememberBackup(source);
  swap.sourceKeptItsName = linked;
  auto giveTheNameBack = [&] {
    return linked ? files_.Delete(backup) : files_.Rename(backup, fullName);
  };
  // A renamed file's entry may hold its size and first block (FAT): it is synced too, or the
  // backup's name could reach the disk before what it names.
  swap.backup = linked ? files_.SyncFolder(folder) : MakeNameDurable(backup, folder);
  if (swap.backup != io::kOk) {
    swap.undone = giveTheNameBack();
    return swap;
  }
  swap.placed = linked ? files_.Replace(temporary, fullName) : files_.Rename(temporary, fullName);
  if (swap.placed != io::kOk) {
    swap.undone = giveTheNameBack();
    return swap;
  }
  // Where the copy took the name over from a second name, the copy's data and entry were on
  // the medium before and only the folder changed; a renamed copy is synced by name as well.
  swap.placed = linked ? files_.SyncFolder(folder) : MakeNameDurable(fullName, folder);
  if (swap.placed != io::kOk) {
    // The copy has the name but is not known to be on the medium: the source takes its name
    // back over it, in one step, and the copy goes with that.
    swap.copyTookTheName = true;
    swap.sourceKeptItsName = false;
    swap.undone = files_.Replace(backup, fullName);
  }
  return swap;
}

// Gives the written copy the target's name. Without a backup the copy takes over the name in
// one atomic step, so there is no moment without a complete image under it.
bool CleanEngine::PutOutputInPlace(std::string_view fullName, std::string_view folder,
                                   const std::string& target, const std::string& temporary,
                                   const std::string& backup, bool targetExists,
                                   const IdentityResult& source) {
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
    const Swap swap = SwapInBackup(fullName, folder, backup, temporary, source);
    if (swap.backup == io::kOk && swap.placed == io::kOk) return true;
    // The source has its name back; the copy goes, unless the source stayed under the backup
    // name only.
    if (!swap.copyTookTheName && (swap.undone == io::kOk || swap.sourceKeptItsName)) {
      files_.Delete(temporary);
    }
    Tell(swap.backup != io::kOk ? rules_.texts.cantMakeBackup : rules_.texts.cantRenameTemporary);
    return false;
  }
  if (options_.SameOutput) {
    if (readOnly(fullName)) {
      files_.Delete(temporary);
      Tell(rules_.texts.cantEraseSource);
      return false;
    }
  } else if (targetExists && readOnly(target)) {
    files_.Delete(temporary);
    Tell(rules_.texts.cantRenameTemporary);
    return false;
  }
  const bool replaces = options_.SameOutput || targetExists;
  const IoResult placed =
      replaces ? files_.Replace(temporary, target) : files_.Rename(temporary, target);
  if (placed != io::kOk) {
    files_.Delete(temporary);
    Tell(rules_.texts.cantRenameTemporary);
    return false;
  }
  if (MakeNameDurable(target, folder) != io::kOk) {
    // A new file that may not be on the medium goes again; a name it took over has no older
    // content left to give back.
    if (!replaces) files_.Delete(target);
    Tell(rules_.texts.cantRenameTemporary);
    return false;
  }
  return true;
}

}  // namespace kavrel
