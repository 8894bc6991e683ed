#include "console/unfinished_swap.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/cleaning_plan.h"
#include "engine/edition.h"
#include "engine/path_split.h"
#include "engine/scan_header.h"
#include "platform/dos_real/dos_name_rules.h"

namespace kavrel {

namespace {

// Each finished cleaning starts the search again (a rename may end a search in DOSBox);
// a folder never needs more than this in one run.
constexpr int kMostFinishedPerRun = 256;
constexpr std::size_t kCompareBlock = 4096;

class SilentReporter final : public Reporter {
 public:
  void Write(std::string_view) override {}
  void WriteLn(std::string_view) override {}
  void ShowIOError(IoResult) override {}
};

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool SameBytes(const std::byte* a, const std::uint8_t* b, std::size_t count) {
  return std::equal(a, a + count, b, [](std::byte x, std::uint8_t y) {
    return std::to_integer<std::uint8_t>(x) == y;
  });
}

// Reads exactly `into.size()` bytes.
bool ReadAll(File& file, std::span<std::byte> into) {
  const ReadResult read = file.Read(into);
  return read.code == io::kOk && read.count == static_cast<std::int64_t>(into.size());
}

// Whether `copy` holds exactly what `plan` makes of `source`, and nothing more.
bool IsCleanedCopyOf(File& source, const CleaningPlan& plan, File& copy) {
  const SizeResult size = copy.Size();
  if (size.code != io::kOk || size.size != plan.OutputSize()) return false;
  if (copy.Seek(0) != io::kOk) return false;
  const auto ours = std::make_unique<std::byte[]>(kCompareBlock);
  const auto theirs = std::make_unique<std::byte[]>(kCompareBlock);
  for (const PlanPiece& piece : plan.pieces) {
    if (!piece.IsCopy()) {
      for (std::size_t done = 0; done < piece.written.size();) {
        const std::size_t count = std::min(kCompareBlock, piece.written.size() - done);
        if (!ReadAll(copy, {ours.get(), count})) return false;
        if (!SameBytes(ours.get(), piece.written.data() + done, count)) return false;
        done += count;
      }
      continue;
    }
    if (source.Seek(piece.copied.offset) != io::kOk) return false;
    for (std::int64_t left = piece.copied.length; left > 0;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t{kCompareBlock}));
      if (!ReadAll(source, {theirs.get(), count}) || !ReadAll(copy, {ours.get(), count})) {
        return false;
      }
      if (!std::equal(ours.get(), ours.get() + count, theirs.get())) return false;
      left -= static_cast<std::int64_t>(count);
    }
  }
  return true;
}

struct Candidate {
  std::string backup;     // FOLDER\NAME.BAK
  std::string temporary;  // FOLDER\NAME.TMP
  std::string source;     // FOLDER\NAME.EXT
  std::string shown;      // NAME.EXT
};

// Whether the pair is one cleaning's, left between its renames, and no other file's.
bool IsUnfinished(const Candidate& pair, FileServices& files) {
  // Nothing under the source's name, and a file under the temporary one.
  if (files.GetAttributes(pair.source).code != io::kFileNotFound) return false;
  const AttributesResult temporary = files.GetAttributes(pair.temporary);
  if (temporary.code != io::kOk || temporary.attributes.Directory()) return false;

  EditionRules rules = RulesFor(Edition::kDosConsole);
  rules.sourceOpenMode = OpenMode::kRead;  // the backup is only read
  SilentReporter silent;
  ScanResult scan = ScanHeader({rules, files, silent, false}, pair.backup);
  if (scan.outcome != ScanOutcome::kCleanable) return false;
  OpenResult copy = files.Open(pair.temporary, OpenMode::kRead);
  if (copy.code != io::kOk) return false;
  return IsCleanedCopyOf(*scan.file, DesignedPlan(scan), *copy.file);
}

// The first unfinished cleaning among the backups matching `backupMask`.
std::optional<Candidate> FindUnfinished(const std::string& folder, const std::string& backupMask,
                                        const std::string& extension, FileServices& files) {
  FindResult found = files.FindFirst(backupMask, attr::kSearchFiles);
  if (found.code != io::kOk) return std::nullopt;
  std::string name = std::move(found.first.name);
  for (;;) {
    // A made-up name may stand for another photo now: such a pair is left as it is.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && UpCaseStr(name.substr(dot)) == ".BAK" &&
        !MayBeInventedAlias(name)) {
      const std::string stem = name.substr(0, dot);
      Candidate pair{folder + name, folder + stem + ".TMP", folder + stem + extension,
                     stem + extension};
      if (IsUnfinished(pair, files)) return pair;
    }
    FileSearch::NextResult next = found.search->FindNext();
    if (next.code != io::kOk) return std::nullopt;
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
    const std::optional<Candidate> pair = FindUnfinished(folder, backupMask, extension, files);
    if (!pair) return;
    out.Write("Finishing the cleaning of " + pair->shown + "...");
    const IoResult renamed = files.Rename(pair->temporary, pair->source);
    if (renamed != io::kOk) {
      out.ShowIOError(renamed);
      return;
    }
    out.WriteLn("OK");
  }
}

}  // namespace kavrel
