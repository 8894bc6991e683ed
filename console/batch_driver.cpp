#include "console/batch_driver.h"

#include <array>

#include "engine/clean_options.h"
#include "engine/designed/clean_jpg.h"
#include "engine/product.h"

namespace kavrel {

namespace {

// The folder ends at the last separator. On Windows a mask with a drive and no folder
// ("P:*.jpg") is searched in the current folder of that drive, so the names handed on keep
// the drive ("P:a.jpg"): the file cleaned is the one the search found.
std::string Kavrel32MaskFolder(std::string_view mask, PathStyle style) {
  std::string folder = FSplit95(mask, style).folder;
  if (folder.empty()) folder = DriveOf(mask, style);
  return folder;
}

// The MS-DOS split ends the folder at a drive colon itself.
std::string DosMaskFolder(std::string_view mask, PathStyle style) {
  return DosSplit(mask, style).folder;
}

}  // namespace

const ConsoleEdition kKavrel32{
    .engine = Edition::kWin32Console,
    .bannerTitle = product::kWin32ConsoleBanner,
    .usageProgram = "KAVREL32.EXE",
    .searchMaskLimit = 0,
    .maskFolder = &Kavrel32MaskFolder,
};

const ConsoleEdition kKavrelDos{
    .engine = Edition::kDosConsole,
    .bannerTitle = product::kDosConsoleBanner,
    .usageProgram = "KAVREL.EXE",
    .searchMaskLimit = 79,
    .maskFolder = &DosMaskFolder,
};

namespace {

// Tested in this order, as whole texts, case-sensitive: "/H" and "-H" are masks.
constexpr std::array<std::string_view, 5> kHelpSwitches = {"/?", "?", "-?", "/h", "-h"};

int ShowUsage(const ConsoleEdition& edition, Reporter& out) {
  out.WriteLn("USAGE: " + std::string(edition.usageProgram) + " <filespec>");
  out.WriteLn("");
  out.WriteLn("<filespec> can be single file (e.g. test.jpg) or file mask (e.g *.jpg)");
  out.WriteLn("");
  return 0;
}

bool IsHelpSwitch(std::string_view parameter) {
  for (std::string_view help : kHelpSwitches) {
    if (parameter == help) return true;
  }
  return false;
}

}  // namespace

int RunConsoleBatch(const ConsoleEdition& edition, std::optional<std::string> firstParameter,
                    FileServices& files, Reporter& out, BeforeSearch beforeSearch) {
  out.WriteLn(edition.bannerTitle);
  out.WriteLn(product::kCopyrightNotice);
  out.WriteLn("");
  if (!firstParameter || IsHelpSwitch(*firstParameter)) return ShowUsage(edition, out);
  const std::string& mask = *firstParameter;

  CleanTotals totals;
  std::int64_t processed = 0;
  // Matches are opened through the mask's folder, joined to their names as they are.
  const std::string folder = edition.maskFolder(mask, kHostPathStyle);

  if (beforeSearch != nullptr) beforeSearch(mask, files, out);
  out.Write("Locating file(s) " + mask + "...");
  // A mask longer than the search takes is refused: cut, it would match more than was asked.
  if (edition.searchMaskLimit != 0 && mask.size() > edition.searchMaskLimit) {
    out.ShowIOError(io::kPathNotFound);
    return 0;
  }
  FindResult found = files.FindFirst(mask, attr::kSearchFiles);
  if (found.code != io::kOk) {
    out.ShowIOError(found.code);
    return 0;
  }
  out.WriteLn("OK");

  CleanEngine engine(edition.engine, files, out, totals);
  std::string handed = std::move(found.first.name);
  for (;;) {
    ++processed;
    engine.CleanJPG(folder + handed);
    // The engine renames files in this folder while the search runs: a name that comes back
    // right after itself is not handed over again.
    FileSearch::NextResult next = found.search->FindNext();
    if (next.code == io::kOk && next.entry.name == handed) next = found.search->FindNext();
    if (next.code != io::kOk) break;  // the end of the matches, whatever the code says
    handed = std::move(next.entry.name);
  }
  found.search.reset();
  // Every cleaned file is on the medium before the summary says so, also where the file
  // system writes its folders lazily (a camera card's FAT or exFAT).
  out.ShowIOError(engine.SyncFileSystems());

  out.WriteLn("");
  out.WriteLn("Processed " + std::to_string(processed) + " file(s), " +
              std::to_string(totals.FilesCleaned) + " of them cleaned, " +
              std::to_string(totals.FilesInError) + " error(s).");
  out.WriteLn("Cleaned total of " + std::to_string(totals.BytesRemoved) + " byte(s).");
  return 0;
}

}  // namespace kavrel
