#include "console/unfinished_swap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/cleaning_plan.h"
#include "engine/designed/edition.h"
#include "engine/designed/path_split.h"
#include "engine/designed/scan_header.h"
#include "platform/dos_real/dos_name_rules.h"

namespace kavrel {

namespace {

// Each finished cleaning starts the search again (a rename may end a search in DOSBox);
// a folder never needs more than this in one run.
constexpr int kMostFinishedPerRun = 256;
constexpr std::size_t kCompareBlock = 4096;

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// Reads exactly `count` bytes.
bool ReadAll(File& file, std::byte* into, std::size_t count) {
  const ReadResult read = file.Read({into, count});
  return read.code == io::kOk && read.count == static_cast<std::int64_t>(count);
}

// Whether `copy` holds exactly what `plan` makes of `source`, and nothing more.
bool IsCleanedCopyOf(File& source, const CleaningPlan& plan, File& copy) {
  const SizeResult size = copy.Size();
  if (size.code != io::kOk || size.size != plan.OutputSize()) return false;
  if (copy.Seek(0) != io::kOk) return false;
  const auto buffer = std::make_unique<std::byte[]>(2 * kCompareBlock);
  std::byte* const ours = buffer.get();
  std::byte* const theirs = ours + kCompareBlock;
  for (const PlanPiece& piece : plan.pieces) {
    if (piece.IsCopy() && source.Seek(piece.copied.offset) != io::kOk) return false;
    const std::int64_t length = piece.Size();
    for (std::int64_t done = 0; done < length;) {
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(length - done, std::int64_t{kCompareBlock}));
      if (!ReadAll(copy, ours, count)) return false;
      const void* expected = piece.written.data() + done;
      if (piece.IsCopy()) {
        if (!ReadAll(source, theirs, count)) return false;
        expected = theirs;
      }
      if (std::memcmp(ours, expected, count) != 0) return false;
      done += static_cast<std::int64_t>(count);
    }
  }
  return true;
}

// Whether FOLDER\STEM.BAK and FOLDER\STEM.TMP are one cleaning's, left between its renames,
// with nothing under FOLDER\STEM<extension>.
bool IsUnfinished(const std::string& stem, const std::string& extension, FileServices& files) {
  if (files.GetAttributes(stem + extension).code != io::kFileNotFound) return false;
  const std::string temporary = stem + ".TMP";
  const AttributesResult there = files.GetAttributes(temporary);
  if (there.code != io::kOk || there.attributes.Directory()) return false;

  // The backup is only read, and scanned as the cleaning scanned it.
  OpenResult backup = files.Open(stem + ".BAK", OpenMode::kRead);
  if (backup.code != io::kOk) return false;
  const SizeResult size = backup.file->Size();
  if (size.code != io::kOk) return false;
  HeaderReader reader(*backup.file, size.size);
  const ScanResult scan = ScanHeader(reader, size.size);
  if (scan.outcome != ScanOutcome::kCleanable) return false;
  OpenResult copy = files.Open(temporary, OpenMode::kRead);
  return copy.code == io::kOk && IsCleanedCopyOf(*backup.file, DesignedPlan(scan), *copy.file);
}

// FOLDER\STEM of the first unfinished cleaning among the backups matching `backupMask`, or
// an empty text.
std::string FindUnfinished(const std::string& folder, const std::string& backupMask,
                           const std::string& extension, FileServices& files) {
  FindResult found = files.FindFirst(backupMask, attr::kSearchFiles);
  if (found.code != io::kOk) return {};
  std::string name = std::move(found.first.name);
  for (;;) {
    // A made-up name may stand for another photo now: such a pair is left as it is.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && !MayBeInventedAlias(name)) {
      std::string stem = folder + name.substr(0, dot);
      if (IsUnfinished(stem, extension, files)) return stem;
    }
    FileSearch::NextResult next = found.search->FindNext();
    if (next.code != io::kOk) return {};
    name = std::move(next.entry.name);
  }
}

}  // namespace

void FinishUnfinishedSwaps(std::string_view mask, FileServices& files, Reporter& out) {
  const std::size_t separator = mask.find_last_of("\\/:");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string folder(mask.substr(0, nameStart));
  const std::string_view name = mask.substr(nameStart);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return;
  const std::string extension = UpCaseStr(name.substr(dot));
  // The source's name is known only when the mask spells its extension out.
  if (extension.size() < 2 || HasWildcard(extension) || extension == ".BAK" ||
      extension == ".TMP") {
    return;
  }
  const std::string backupMask = folder + std::string(name.substr(0, dot)) + ".BAK";
  for (int finished = 0; finished < kMostFinishedPerRun; ++finished) {
    const std::string stem = FindUnfinished(folder, backupMask, extension, files);
    if (stem.empty()) return;
    out.Write("Finishing the cleaning of " + stem.substr(folder.size()) + extension + "...");
    const IoResult renamed = files.Rename(stem + ".TMP", stem + extension);
    if (renamed != io::kOk) {
      out.ShowIOError(renamed);
      return;
    }
    out.WriteLn("OK");
  }
}

}  // namespace kavrel
