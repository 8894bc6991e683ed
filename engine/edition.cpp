/*
 * Keeps the wording and file-handling rules of three editions in constant tables and hands out the
 * chosen one by reference, which stays valid until the program ends.
 */
#include "engine/edition.h"

namespace kavrel {

namespace {

constexpr ScanTexts kGuiTexts{
    .notJpeg = "Unknown header",
    .headerNotFound = "Header not found",
    .notJfif = "Unknown header",
    .dataNotFound = "Not found",
    .errorInFile = "Error in file",
    .alreadyClean = "Already clean",
};

// Both console editions take this table, so a rewording here changes both. Two outcomes share
// "Unknown" and two share "Not found": the text alone does not tell them apart.
constexpr ScanTexts kConsoleTexts{
    .notJpeg = "Unknown",
    .headerNotFound = "Not found",
    .notJfif = "Unknown",
    .dataNotFound = "Not found",
    .errorInFile = "Error in file",
    .alreadyClean = "JPEG already clean, nothing to do",
};

const EditionRules kGui{
    .edition = Edition::kGui,
    .console = false,
    .sourceOpenMode = OpenMode::kRead,
    .split = &FSplit95,
    .temporaryExtension = "",
    .backupExtension = "",
    .readsTimeBeforeCopy = false,
    .texts = kGuiTexts,
};

const EditionRules kWin32Console{
    .edition = Edition::kWin32Console,
    .console = true,
    .sourceOpenMode = OpenMode::kReadWrite,
    .split = &FSplit95,
    .temporaryExtension = "TMP",
    .backupExtension = "BAK",
    .readsTimeBeforeCopy = false,
    .texts = kConsoleTexts,
};

// These extensions begin with a dot and the Win32 console's do not, so the two sets cannot be
// swapped as they are.
const EditionRules kDosConsole{
    .edition = Edition::kDosConsole,
    .console = true,
    .sourceOpenMode = OpenMode::kReadWrite,
    .split = &DosSplit,
    .temporaryExtension = ".TMP",
    .backupExtension = ".BAK",
    .readsTimeBeforeCopy = true,
    .texts = kConsoleTexts,
};

}  // namespace

const EditionRules& RulesFor(Edition edition) {
  switch (edition) {
    case Edition::kGui:
      return kGui;
    case Edition::kWin32Console:
      return kWin32Console;
    case Edition::kDosConsole:
      return kDosConsole;
  }
  // A value that no case names, such as a cast integer, gets the Win32 console's rules.
  return kWin32Console;
}

}  // namespace kavrel
