// The three editions of the engine and every point in which they differ, in one table.
//
// The desktop program (kavrel95), the Windows console program (kavrel32) and the MS-DOS
// console program (KAVREL) run the same scan and the same copy. They differ in their texts,
// in how they open the source, in which names they pass over, in how they split names and
// when they read the source's date, and in how the cleaned copy is put in place (console:
// always over the source with a backup; desktop: by its settings).
#pragma once

#include <string_view>

#include "engine/path_split.h"
#include "platform/file_services.h"

namespace kavrel {

enum class Edition { kGui, kWin32Console, kDosConsole };

// Outcome texts of the header scan.
struct ScanTexts {
  std::string_view notJpeg;
  std::string_view headerNotFound;
  std::string_view notJfif;
  std::string_view dataNotFound;
  std::string_view errorInFile;
  std::string_view alreadyClean;
};

struct EditionRules {
  Edition edition;
  // Console editions print progress texts, report failed steps through ShowIOError and put
  // the copy in place over the source, keeping a backup.
  bool console;
  // The console editions open the source for reading and writing, so a read-only file ends
  // at the open although the scan only reads.
  OpenMode sourceOpenMode;
  PathParts (*split)(std::string_view path, PathStyle style);
  // Upper-cased extensions (as `split` gives them) of names the edition never treats as
  // input: its own temporary and backup names. Empty: no name is passed over.
  std::string_view temporaryExtension;
  std::string_view backupExtension;
  // KAVREL takes the source's date from the open source before the copy; the others after.
  bool readsTimeBeforeCopy;
  ScanTexts texts;
};

const EditionRules& RulesFor(Edition edition);

}  // namespace kavrel
