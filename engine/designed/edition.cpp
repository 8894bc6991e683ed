/*
 * Holds one constant set of texts and rules for each edition and turns a single text entry into
 * output. RulesFor returns a reference to a constant with static storage, so a caller may keep it
 * for the whole run. Tell takes one Say out of such a table, drops it or has Worded fill in its
 * value, and hands the result to the Reporter. The two console editions share one text table and
 * differ in path splitting, extensions, the name-taken error and when the source's time is read.
 */
#include "engine/designed/edition.h"

namespace kavrel {

namespace {

// Ends the line / written also without MoreInfo.
constexpr bool kLine = true;
constexpr bool kAlways = true;

// No text there: this edition writes nothing at that point.
constexpr Say kSilent{};

// An entry without kAlways is a detail that Tell drops while MoreInfo is off. fileStart leaves its
// line open, so the next text written continues it.
constexpr EditionTexts kGuiTexts{
    .blankLineBeforeEachFile = false,
    .fileStart = {"Processing %s..."},
    .fileStartShowsFullName = false,
    .opened = kSilent,
    .checkingHeader = kSilent,
    .jfifVersion = kSilent,
    .searching = kSilent,
    .foundAt = kSilent,
    .cannotOpen = {"Can't open: %s", kLine},
    .notJpeg = {"Unknown header", kLine},
    .headerNotFound = {"Header not found", kLine},
    .notJfif = {"Unknown header", kLine},
    .dataNotFound = {"Not found", kLine},
    // The corrupt-file handling completes this line.
    .errorInFile = {"Error in file"},
    .alreadyClean = {"Already clean", kLine},
    .cleaning = kSilent,
    .cleaned = {"Cleaned %s bytes", kLine},
    .overwriteDisabledInPlace = {"Can clean %s bytes (overwrite disabled)", kLine},
    .overwriteDisabledElsewhere = {"Can clean %s bytes (overwrite disabled)", kLine, kAlways},
    .cantWriteTemporary = {"Can't write TMP", kLine},
    .cantMakeBackup = {"Can't make backup", kLine},
    .cantRenameTemporary = {"Can't rename TMP", kLine},
    .cantEraseSource = {"Can't erase source", kLine},
    .corruptDeleted = {": deleted", false, kAlways},
    .corruptNotDeleted = {": can't delete", false, kAlways},
};

// The console editions write every text, always; failed steps go through ShowIOError, and
// they never refuse, delete or keep a copy by settings.
constexpr EditionTexts kConsoleTexts{
    .blankLineBeforeEachFile = true,
    .fileStart = {"Opening file %s...", false, kAlways},
    .fileStartShowsFullName = true,
    .opened = {"OK", kLine, kAlways},
    .checkingHeader = {"Checking header...", false, kAlways},
    .jfifVersion = {"JFIF v%s", kLine, kAlways},
    .searching = {"Searching for JPEG data...", false, kAlways},
    .foundAt = {"Found at %s", kLine, kAlways},
    .cannotOpen = kSilent,
    .notJpeg = {"Unknown", kLine, kAlways},
    .headerNotFound = {"Not found", kLine, kAlways},
    .notJfif = {"Unknown", kLine, kAlways},
    .dataNotFound = {"Not found", kLine, kAlways},
    .errorInFile = {"Error in file", kLine, kAlways},
    .alreadyClean = {"JPEG already clean, nothing to do", kLine, kAlways},
    .cleaning = {"Cleaning JPEG...", false, kAlways},
    .cleaned = {"Cleaned %s bytes.", kLine, kAlways},
    .overwriteDisabledInPlace = kSilent,
    .overwriteDisabledElsewhere = kSilent,
    .cantWriteTemporary = kSilent,
    .cantMakeBackup = kSilent,
    .cantRenameTemporary = kSilent,
    .cantEraseSource = kSilent,
    .corruptDeleted = kSilent,
    .corruptNotDeleted = kSilent,
};

// A name without an extension also splits to an empty one, so the empty extensions here must be
// read as "no rule" and not be matched against names.
const EditionRules kGui{
    .edition = Edition::kGui,
    .fixedOptions = false,
    .reportsFailedSteps = false,
    .placement = Placement::kBySettings,
    .deletesCorruptFiles = true,
    .sourceOpenMode = OpenMode::kRead,
    .split = &FSplit95,
    .temporaryExtension = "",
    .backupExtension = "",
    .nameTakenError = io::kAlreadyExists,
    .readsTimeBeforeCopy = false,
    .texts = kGuiTexts,
};

// The extensions must have the form that `split` produces: FSplit95 drops the dot, so "A.TMP"
// yields "TMP".
const EditionRules kWin32Console{
    .edition = Edition::kWin32Console,
    .fixedOptions = true,
    .reportsFailedSteps = true,
    .placement = Placement::kOverTheSourceWithBackup,
    .deletesCorruptFiles = false,
    .sourceOpenMode = OpenMode::kReadWrite,
    .split = &FSplit95,
    .temporaryExtension = "TMP",
    .backupExtension = "BAK",
    .nameTakenError = io::kAlreadyExists,
    .readsTimeBeforeCopy = false,
    .texts = kConsoleTexts,
};

// DosSplit keeps the dot, so "A.TMP" yields ".TMP" and the extensions here carry it too. Changing
// `split` means changing both of them.
const EditionRules kDosConsole{
    .edition = Edition::kDosConsole,
    .fixedOptions = true,
    .reportsFailedSteps = true,
    .placement = Placement::kOverTheSourceWithBackup,
    .deletesCorruptFiles = false,
    .sourceOpenMode = OpenMode::kReadWrite,
    .split = &DosSplit,
    .temporaryExtension = ".TMP",
    .backupExtension = ".BAK",
    .nameTakenError = io::kAccessDenied,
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
  // Reached only with a value outside the enumerators; without it, control would run off the end
  // of a function that must return a reference.
  return kWin32Console;
}

// Replaces only the first "%s", so one inside `value`, such as in a file name, stays as it is.
// "Cleaned %s bytes" with "512" gives "Cleaned 512 bytes"; a text without "%s" ignores the value.
std::string Worded(const Say& say, std::string_view value) {
  std::string text(say.text);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, value);
  }
  return text;
}

void Tell(Reporter& out, const Say& say, bool moreInfo, std::string_view value) {
  // The empty text is tested first and outranks both flags, so kSilent produces no call to the
  // Reporter even with MoreInfo on.
  if (say.text.empty() || (!say.always && !moreInfo)) return;
  const std::string text = Worded(say, value);
  if (say.endsLine) {
    out.WriteLn(text);
  } else {
    out.Write(text);
  }
}

}  // namespace kavrel
