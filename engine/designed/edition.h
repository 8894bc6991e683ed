// The three editions of the engine and every point in which they differ, in one table.
//
// The desktop program (kavrel95), the Windows console program (kavrel32) and the MS-DOS
// console program (KAVREL) run the same scan and the same copy. They differ in their texts,
// in how they open the source, in which names they pass over, in how they split names and
// when they read the source's date, and in how the cleaned copy is put in place (console:
// always over the source with a backup; desktop: by its settings). The engine asks this
// table and never which edition it runs.
#pragma once

#include <string>
#include <string_view>

#include "engine/designed/path_split.h"
#include "engine/reporter.h"
#include "platform/file_services.h"

namespace kavrel {

enum class Edition { kGui, kWin32Console, kDosConsole };

// One text the engine writes. "%s" in it stands for the value it carries (a name, a number,
// a version). An empty text is not written by this edition.
struct Say {
  std::string_view text;
  bool endsLine = false;
  // Written also when the desktop edition's MoreInfo is off.
  bool always = false;
};

// Every text of the engine, as one edition words it.
struct EditionTexts {
  bool blankLineBeforeEachFile = false;
  // The start of a file's text: the full name on the console, the name without folder and
  // extension in the desktop edition.
  Say fileStart;
  bool fileStartShowsFullName = false;
  Say opened;
  Say checkingHeader;
  Say jfifVersion;  // "%s" is "1.1"
  Say searching;
  Say foundAt;
  // A file that cannot be opened; empty: reported through ShowIOError.
  Say cannotOpen;
  // The scan's outcomes.
  Say notJpeg;
  Say headerNotFound;
  Say notJfif;
  Say dataNotFound;
  Say errorInFile;
  Say alreadyClean;
  // Writing and putting in place.
  Say cleaning;
  Say cleaned;
  Say overwriteDisabledInPlace;
  Say overwriteDisabledElsewhere;
  Say cantWriteTemporary;
  Say cantMakeBackup;
  Say cantRenameTemporary;
  Say cantEraseSource;
  Say corruptDeleted;
  Say corruptNotDeleted;
};

// How a cleaned copy is put in place.
enum class Placement {
  kOverTheSourceWithBackup,  // always, in the source's folder
  kBySettings,               // CleanOptions say where and how
};

struct EditionRules {
  Edition edition;
  // The console editions have no settings: they always run with the defaults.
  bool fixedOptions;
  // Failed file steps are reported through ShowIOError as they happen.
  bool reportsFailedSteps;
  Placement placement;
  // A file whose marker chain runs past its end may be deleted (CleanOptions::DeleteCorrupt).
  bool deletesCorruptFiles;
  // The console editions open the source for reading and writing, so a read-only file ends
  // at the open although the scan only reads.
  OpenMode sourceOpenMode;
  PathParts (*split)(std::string_view path, PathStyle style);
  // Upper-cased extensions (as `split` gives them) of names the edition never treats as
  // input: its own temporary and backup names. Empty: no name is passed over.
  std::string_view temporaryExtension;
  std::string_view backupExtension;
  // What the edition's file system answers when a file is to take a name another file has
  // (reported when a backup name stands for another photo's original).
  IoResult nameTakenError;
  // KAVREL takes the source's date from the open source before the copy; the others after.
  bool readsTimeBeforeCopy;
  EditionTexts texts;
};

const EditionRules& RulesFor(Edition edition);

// The text with its "%s" replaced by `value`.
std::string Worded(const Say& say, std::string_view value = {});

// Writes the text, unless the edition has none there or it is a detail and `moreInfo` is off.
void Tell(Reporter& out, const Say& say, bool moreInfo, std::string_view value = {});

}  // namespace kavrel
