// Every file operation of one file's cleaning fails in turn, on real files, for every edition
// and every way the desktop program can put a copy in place. After each run the image must
// be there (under the source's name or its backup name, byte for byte), a file counted as
// cleaned must be exactly the normalised header plus the kept bytes, a temporary file may
// survive only where the program says it kept it, and the texts and counters must tell what
// happened. Short writes and a disk that fills part way are swept the same way.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "platform/dos/dos_file_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;

// The camera-like fixture with image data well past the copy's first block: SOI, APP0
// (2..19), APP1 (20..1023), a comment (1024..1043), then the tables from 1044 on.
constexpr std::size_t kKeptFrom = 1044;
constexpr std::int64_t kRemoved = static_cast<std::int64_t>(kKeptFrom) - 20;
constexpr std::int64_t kSourceSeconds = 1700000001;

Bytes CameraPhoto() {
  Bytes source = testing::CameraLikeJpeg();
  source.insert(source.end() - 2, 200000, 0x55);
  return source;
}

// A file whose segments run past its end: the scan ends in "error in file".
Bytes CorruptPhoto() {
  return testing::JpegBuilder().StartOfImage().App0Jfif().Segment(0xE1, 10).Get();
}

// How a run ended, as its texts and counters say.
enum class Ending {
  kCleaned,
  kRefused,       // overwrite disabled: nothing written
  kScanFailed,    // the header scan could not read the file
  kFailed,        // console: a step failed and was reported
  kWriteFailed,   // desktop: "Can't write TMP"
  kBackupFailed,  // desktop: "Can't make backup"
  kRenameFailed,  // desktop: "Can't rename TMP"
  kDeleted,       // desktop, corrupt file: ": deleted"
  kNotDeleted,    // desktop, corrupt file: ": can't delete"
  kUnexpected,
};

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::kCleaned:
      return "cleaned";
    case Ending::kRefused:
      return "refused";
    case Ending::kScanFailed:
      return "scan failed";
    case Ending::kFailed:
      return "failed and reported";
    case Ending::kWriteFailed:
      return "Can't write TMP";
    case Ending::kBackupFailed:
      return "Can't make backup";
    case Ending::kRenameFailed:
      return "Can't rename TMP";
    case Ending::kDeleted:
      return "deleted";
    case Ending::kNotDeleted:
      return "can't delete";
    case Ending::kUnexpected:
      return "unexpected";
  }
  return "?";
}

// One edition with one set of settings, and what lies in the folders before the run.
struct ReplacementPath {
  const char* name;
  Edition edition;
  CleanOptions options{};
  Ending baseline = Ending::kCleaned;  // how the run ends when nothing fails
  bool oldBackup = true;               // an older photo.BAK lies beside the source
  bool existingTarget = false;         // the output folder holds a photo.jpg already
  bool outputIsSourceFolder = false;   // OutputPath names the source's own folder
  bool blockCopy = false;              // in-system copies refused: block by block
  bool corruptSource = false;
  bool dosServices = false;  // through KAVREL's DOS services layer over the host
  bool noLinks = false;      // a file system without hard links: the backup is made by renaming
};

void PrintTo(const ReplacementPath& path, std::ostream* out) { *out << path.name; }

bool IsConsole(const ReplacementPath& path) { return path.edition != Edition::kGui; }
bool InPlace(const ReplacementPath& path) {
  return IsConsole(path) || path.options.SameOutput || path.outputIsSourceFolder;
}

CleanOptions Desktop(bool backup, bool overwrite, bool keepDate, bool sameOutput = true) {
  CleanOptions options;
  options.Backup = backup;
  options.Overwrite = overwrite;
  options.KeepDate = keepDate;
  options.SameOutput = sameOutput;
  return options;
}

CleanOptions DeletingCorruptFiles() {
  CleanOptions options;
  options.DeleteCorrupt = true;
  return options;
}

const ReplacementPath kPaths[] = {
    {.name = "kavrel32", .edition = Edition::kWin32Console},
    {.name = "kavrel32_NoOldBackup_BlockCopy",
     .edition = Edition::kWin32Console,
     .oldBackup = false,
     .blockCopy = true},
    {.name = "kavrel32_NoHardLinks", .edition = Edition::kWin32Console, .noLinks = true},
    {.name = "KAVREL", .edition = Edition::kDosConsole},
    {.name = "KAVREL_OverTheDosServices", .edition = Edition::kDosConsole, .dosServices = true},
    {.name = "Desktop_Backup_KeepDate",
     .edition = Edition::kGui,
     .options = Desktop(true, true, true)},
    {.name = "Desktop_Backup_NoKeepDate_BlockCopy",
     .edition = Edition::kGui,
     .options = Desktop(true, true, false),
     .oldBackup = false,
     .blockCopy = true},
    {.name = "Desktop_Backup_NoHardLinks",
     .edition = Edition::kGui,
     .options = Desktop(true, true, true),
     .noLinks = true},
    {.name = "Desktop_NoBackup_KeepDate",
     .edition = Edition::kGui,
     .options = Desktop(false, true, true)},
    {.name = "Desktop_NoBackup_NoKeepDate_BlockCopy",
     .edition = Edition::kGui,
     .options = Desktop(false, true, false),
     .blockCopy = true},
    {.name = "Desktop_InPlace_OverwriteOff",
     .edition = Edition::kGui,
     .options = Desktop(true, false, true),
     .baseline = Ending::kRefused},
    {.name = "Desktop_Elsewhere_New_OverwriteOff",
     .edition = Edition::kGui,
     .options = Desktop(false, false, true, false)},
    {.name = "Desktop_Elsewhere_New_Overwrite_NoKeepDate",
     .edition = Edition::kGui,
     .options = Desktop(false, true, false, false)},
    {.name = "Desktop_Elsewhere_Existing_Overwrite",
     .edition = Edition::kGui,
     .options = Desktop(false, true, true, false),
     .existingTarget = true},
    {.name = "Desktop_Elsewhere_Existing_OverwriteOff",
     .edition = Edition::kGui,
     .options = Desktop(false, false, true, false),
     .baseline = Ending::kRefused,
     .existingTarget = true},
    {.name = "Desktop_OutputIsTheSourceFolder",
     .edition = Edition::kGui,
     .options = Desktop(false, true, true, false),
     .outputIsSourceFolder = true},
    {.name = "Desktop_CorruptFile_DeleteCorrupt",
     .edition = Edition::kGui,
     .options = DeletingCorruptFiles(),
     .baseline = Ending::kDeleted,
     .corruptSource = true},
};

// The code a real system would give when this kind of call fails; a transfer may also turn
// out to be unsupported, which sends the copy block by block.
std::vector<IoResult> RealisticCodes(FileOperation operation) {
  switch (operation) {
    case FileOperation::kRead:
      return {23};  // CRC error
    case FileOperation::kWrite:
      return {io::kDiskFull};
    case FileOperation::kSeek:
      return {io::kSeekError};
    case FileOperation::kSize:
      return {io::kDriveNotReady};
    case FileOperation::kGetTime:
      return {io::kDriveNotReady};
    case FileOperation::kSetTime:
      return {io::kWriteProtected};
    case FileOperation::kSync:
      return {io::kDiskFull};
    case FileOperation::kClose:
      return {io::kDiskFull};
    case FileOperation::kGetAttributes:
      return {io::kDriveNotReady};
    case FileOperation::kTransfer:
      return {23, io::kNotSupported};
    default:
      return {io::kAccessDenied};  // opens, creations, deletions, renames
  }
}

// Whether a failure of this call is one the programs are meant to shrug off: the date and
// attribute copy is never verified.
bool IgnoredByDesign(FileOperation operation) {
  return operation == FileOperation::kGetTime || operation == FileOperation::kSetTime ||
         operation == FileOperation::kGetAttributes || operation == FileOperation::kSetAttributes;
}

struct Failure {
  std::int64_t call = 0;  // 0: none
  IoResult code = io::kOk;
  std::optional<std::int64_t> writeLimit;  // bytes the temporary file may take in all
};

struct RunResult {
  Ending ending = Ending::kUnexpected;
  std::string text;
  std::vector<OperationRecord> calls;
};

bool SaysDiskFull(const RunResult& run) {
  return run.text.find("Error #101: Disk full.\r\n") != std::string::npos;
}

// What a name must hold after a run.
enum class Content {
  kAbsent,
  kOriginal,
  kCleaned,
  kAsBefore,           // what it held before the run (absent when it held nothing)
  kAsBeforeOrAbsent,   // an older backup that may have made way
  kOriginalOrCleaned,  // a name the copy took over in one step, which then failed to sync
  kCleanedOrAsBefore,  // an output the copy took or did not take, which then failed to sync
};

struct Expected {
  Content source = Content::kOriginal;
  Content backup = Content::kAsBefore;
  Content temporary = Content::kAbsent;
  Content target = Content::kAsBefore;  // in another output folder
};

// What each ending leaves behind on each path: the survival rules of the replacement.
std::optional<Expected> ExpectedFor(const ReplacementPath& path, Ending ending) {
  Expected expected;
  if (path.corruptSource) {
    if (ending == Ending::kDeleted) expected.source = Content::kAbsent;
    if (ending == Ending::kDeleted || ending == Ending::kNotDeleted ||
        ending == Ending::kScanFailed) {
      return expected;
    }
    return std::nullopt;
  }
  const bool console = IsConsole(path);
  const bool backup = console || path.options.Backup;
  const bool inPlace = InPlace(path);
  switch (ending) {
    case Ending::kCleaned:
      if (inPlace) expected.source = Content::kCleaned;
      if (!inPlace) expected.target = Content::kCleaned;
      if (backup) expected.backup = Content::kOriginal;
      return expected;
    case Ending::kRefused:
    case Ending::kScanFailed:
    case Ending::kWriteFailed:
      return expected;
    case Ending::kFailed:
      if (!console) return std::nullopt;
      expected.backup = Content::kAsBeforeOrAbsent;
      return expected;
    case Ending::kBackupFailed:
      if (console || !backup) return std::nullopt;
      // The source keeps its name (an old backup may be gone); the copy goes.
      expected.backup = Content::kAsBeforeOrAbsent;
      return expected;
    case Ending::kRenameFailed:
      if (console) return std::nullopt;
      // The source has its own name back (an old backup is gone); the copy goes. Without a
      // backup, a copy that took the name and then failed to sync has no older content to
      // give back: it stays, reported as a failure.
      if (backup) expected.backup = Content::kAsBeforeOrAbsent;
      if (!backup && inPlace) expected.source = Content::kOriginalOrCleaned;
      if (!backup && !inPlace) expected.target = Content::kCleanedOrAsBefore;
      return expected;
    default:
      return std::nullopt;
  }
}

Ending ClassifyConsole(const std::string& text) {
  const bool cleaned =
      text.ends_with("Cleaning JPEG...Cleaned " + std::to_string(kRemoved) + " bytes.\r\n");
  const bool reported = text.find("Error #") != std::string::npos;
  if (cleaned && !reported) return Ending::kCleaned;
  if (reported && !cleaned) return Ending::kFailed;
  return Ending::kUnexpected;
}

Ending ClassifyDesktop(const std::string& text) {
  const std::string removed = std::to_string(kRemoved);
  const std::map<std::string, Ending> endings = {
      {"Cleaned " + removed + " bytes\r\n", Ending::kCleaned},
      {"Can clean " + removed + " bytes (overwrite disabled)\r\n", Ending::kRefused},
      {"Can't write TMP\r\n", Ending::kWriteFailed},
      {"Can't make backup\r\n", Ending::kBackupFailed},
      {"Can't rename TMP\r\n", Ending::kRenameFailed},
      {"Unknown header\r\n", Ending::kScanFailed},
      {"Header not found\r\n", Ending::kScanFailed},
      {"Error in file\r\n", Ending::kScanFailed},
      {"Error in file: deleted\r\n", Ending::kDeleted},
      {"Error in file: can't delete\r\n", Ending::kNotDeleted},
  };
  const std::string start = "Processing photo...";
  if (!text.starts_with(start)) return Ending::kUnexpected;
  const std::string rest = text.substr(start.size());
  if (rest.starts_with("Can't open: ") && rest.ends_with("\r\n")) return Ending::kScanFailed;
  const auto found = endings.find(rest);
  return found == endings.end() ? Ending::kUnexpected : found->second;
}

CleanTotals TotalsFor(Ending ending) {
  switch (ending) {
    case Ending::kCleaned:
      return {1, 0, kRemoved};
    case Ending::kRefused:
      return {};
    default:
      return {0, 1, 0};
  }
}

// One fresh folder for one run: the source, perhaps an older backup and an output folder.
class Scene {
 public:
  Scene(const ReplacementPath& path, const std::filesystem::path& base)
      : path_(path), original_(path.corruptSource ? CorruptPhoto() : CameraPhoto()) {
    const std::filesystem::path root = base.empty() ? folder_.Path() : base;
    sourceFolder_ = root.string();
    source_ = sourceFolder_ + "/photo.jpg";
    backup_ = sourceFolder_ + "/photo.BAK";
    outputFolder_ = InPlace(path) ? sourceFolder_ : sourceFolder_ + "/out";
    temporary_ = outputFolder_ + "/photo.TMP";
    target_ = outputFolder_ + "/photo.jpg";
    testing::WriteFile(source_, original_);
    testing::SetModificationTime(source_, kSourceSeconds, 250000000);
    if (path.oldBackup) {
      oldBackup_ = Bytes{1, 2, 3};
      testing::WriteFile(backup_, *oldBackup_);
    }
    if (!InPlace(path)) {
      std::filesystem::create_directory(outputFolder_);
      if (path.existingTarget) {
        oldTarget_ = Bytes{7, 7, 7};
        testing::WriteFile(target_, *oldTarget_);
      }
    }
  }

  CleanOptions Options() const {
    CleanOptions options = path_.options;
    if (!options.SameOutput)
      options.OutputPath = path_.outputIsSourceFolder ? sourceFolder_ : outputFolder_;
    return options;
  }

  std::string ConsoleStart() const {
    return "\r\nOpening file " + source_ + "...OK\r\nChecking header...JFIF v1.1\r\n" +
           "Searching for JPEG data...Found at " + std::to_string(kKeptFrom) + "\r\n";
  }

  Bytes Cleaned() const { return testing::ExpectedCleaned(original_, kKeptFrom); }
  const std::string& Source() const { return source_; }

  void Check(Content content, const std::string& name, const std::optional<Bytes>& before) {
    SCOPED_TRACE(name);
    const bool exists = testing::Exists(name);
    switch (content) {
      case Content::kAbsent:
        EXPECT_FALSE(exists) << "left behind";
        return;
      case Content::kOriginal:
        ASSERT_TRUE(exists) << "the original is gone";
        EXPECT_EQ(testing::ReadFile(name), original_) << "the original is not intact";
        return;
      case Content::kCleaned:
        ASSERT_TRUE(exists) << "the cleaned copy is missing";
        EXPECT_EQ(testing::ReadFile(name), Cleaned()) << "not exactly the cleaned copy";
        return;
      case Content::kAsBefore:
        ASSERT_EQ(exists, before.has_value());
        if (before) {
          EXPECT_EQ(testing::ReadFile(name), *before);
        }
        return;
      case Content::kAsBeforeOrAbsent:
        if (exists) {
          ASSERT_TRUE(before.has_value()) << "appeared from nowhere";
          EXPECT_EQ(testing::ReadFile(name), *before);
        }
        return;
      case Content::kOriginalOrCleaned: {
        ASSERT_TRUE(exists) << "neither the original nor the cleaned copy";
        const Bytes held = testing::ReadFile(name);
        EXPECT_TRUE(held == original_ || held == Cleaned()) << "neither intact";
        return;
      }
      case Content::kCleanedOrAsBefore:
        if (exists && testing::ReadFile(name) == Cleaned()) return;
        Check(Content::kAsBefore, name, before);
        return;
    }
  }

  // The names, bytes and (where kept) dates of everything in the folders.
  void CheckFolders(const Expected& expected, bool timeKept) {
    Check(expected.source, source_, {});
    Check(expected.backup, backup_, oldBackup_);
    Check(expected.temporary, temporary_, {});
    if (!InPlace(path_)) Check(expected.target, target_, oldTarget_);
    std::vector<std::string> allowed = {"photo.jpg", "photo.BAK", "photo.TMP", "out"};
    for (const std::string& folder : {sourceFolder_, outputFolder_}) {
      for (const std::string& name : testing::ListFolder(folder)) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
            << "unexpected file " << name;
      }
    }
    const bool cleanedInPlace = expected.source == Content::kCleaned;
    if (timeKept && (cleanedInPlace || expected.target == Content::kCleaned)) {
      EXPECT_EQ(testing::ModificationTime(cleanedInPlace ? source_ : target_),
                (testing::Timestamp{kSourceSeconds - 1, 0}));
    }
  }

 private:
  const ReplacementPath& path_;
  testing::TempFolder folder_;
  Bytes original_;
  std::string sourceFolder_, source_, backup_, outputFolder_, temporary_, target_;
  std::optional<Bytes> oldBackup_, oldTarget_;
};

// Cleans the path's file once with the failure given and checks what it left.
RunResult RunAndCheck(const ReplacementPath& path, const Failure& failure,
                      const std::filesystem::path& base = {}) {
  Scene scene(path, base);
  PosixFileServices posix;
  FaultInjectingFileServices files(posix);
  if (path.blockCopy) files.RefuseTransfers();
  if (path.noLinks) files.RefuseLinks();
  if (failure.call > 0) files.FailCall(failure.call, failure.code);
  if (failure.writeLimit) files.LimitWrites(".TMP", *failure.writeLimit);
  // The DOS layer goes over the failing services, so the host calls it makes fail too.
  DosFileServices dos(files);
  FileServices& used = path.dosServices ? static_cast<FileServices&>(dos) : files;
  testing::RecordingReporter reporter;
  CleanTotals totals;
  CleanEngine(path.edition, used, reporter, totals, scene.Options()).CleanJPG(scene.Source());

  RunResult result;
  result.calls = files.Calls();
  result.text = reporter.Text();
  const std::string& text = result.text;
  result.ending = IsConsole(path) ? ClassifyConsole(text) : ClassifyDesktop(text);
  SCOPED_TRACE("ending: " + std::string(EndingName(result.ending)) + ", text: " + text);
  EXPECT_NE(result.ending, Ending::kUnexpected);
  if (IsConsole(path) && result.ending == Ending::kCleaned) {
    EXPECT_EQ(text, scene.ConsoleStart() + "Cleaning JPEG...Cleaned " + std::to_string(kRemoved) +
                        " bytes.\r\n");
  }
  EXPECT_EQ(totals, TotalsFor(result.ending)) << "the counters disagree with the texts";

  const std::optional<Expected> expected = ExpectedFor(path, result.ending);
  EXPECT_TRUE(expected.has_value()) << "an ending this path cannot have";
  if (!expected) return result;
  const bool dateFailed = failure.call > 0 && failure.call <= std::ssize(result.calls) &&
                          IgnoredByDesign(result.calls[failure.call - 1].operation);
  const bool timeKept = (IsConsole(path) || path.options.KeepDate) && !dateFailed;
  scene.CheckFolders(*expected, timeKept);
  return result;
}

struct SweepFigures {
  int runs = 0;
  int failuresInjected = 0;
  std::map<std::string, int> endings;

  void Count(const RunResult& run, bool injected) {
    ++runs;
    if (injected) ++failuresInjected;
    ++endings[EndingName(run.ending)];
  }

  std::string Text() const {
    std::string text = std::to_string(runs) + " runs, " + std::to_string(failuresInjected) +
                       " failures injected; endings:";
    for (const auto& [ending, count] : endings) {
      text += " " + ending + " " + std::to_string(count) + ",";
    }
    text.pop_back();
    return text;
  }
};

class FaultSweep : public ::testing::TestWithParam<ReplacementPath> {};

TEST_P(FaultSweep, EveryOperationFailsInTurn) {
  const ReplacementPath& path = GetParam();
  const RunResult baseline = RunAndCheck(path, {});
  ASSERT_EQ(baseline.ending, path.baseline) << "the run without failures";
  ASSERT_FALSE(baseline.calls.empty());

  SweepFigures figures;
  figures.Count(baseline, false);
  for (std::int64_t call = 1; call <= std::ssize(baseline.calls); ++call) {
    const FileOperation operation = baseline.calls[call - 1].operation;
    for (const IoResult code : RealisticCodes(operation)) {
      SCOPED_TRACE("call " + std::to_string(call) + " (" + std::string(OperationName(operation)) +
                   " " + baseline.calls[call - 1].path + ") fails with " + std::to_string(code));
      const RunResult run = RunAndCheck(path, {call, code, std::nullopt});
      // Up to the failure the run is the one without failures: the chosen call did fail.
      ASSERT_GE(std::ssize(run.calls), call);
      EXPECT_EQ(run.calls[call - 1].operation, operation);
      EXPECT_TRUE(run.calls[call - 1].injected);
      figures.Count(run, true);
      if (::testing::Test::HasFailure()) return;  // one broken step is enough to look at
    }
  }
  const std::string summary =
      std::to_string(baseline.calls.size()) + " operations; " + figures.Text();
  std::cout << "[ figures  ] " << path.name << ": " << summary << "\n";
  RecordProperty("operations", static_cast<int>(baseline.calls.size()));
  RecordProperty("runs", figures.runs);
  RecordProperty("failures_injected", figures.failuresInjected);
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultSweep, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The paths on which a cleaned copy gets written.
std::vector<ReplacementPath> WritingPaths() {
  std::vector<ReplacementPath> writing;
  for (const ReplacementPath& path : kPaths) {
    if (!path.corruptSource && path.baseline == Ending::kCleaned) writing.push_back(path);
  }
  return writing;
}

class ShortWrites : public ::testing::TestWithParam<ReplacementPath> {};

// The temporary file takes only so many bytes: a disk that fills at each point of the header
// and around every block of the copy.
TEST_P(ShortWrites, AtEveryStageOfTheCopy) {
  const ReplacementPath& path = GetParam();
  const auto copySize = static_cast<std::int64_t>(CameraPhoto().size() - kRemoved);
  std::vector<std::int64_t> limits;
  for (std::int64_t bytes = 0; bytes <= 21; ++bytes) limits.push_back(bytes);
  for (std::int64_t block = 20; block < copySize; block += 65528) {
    for (std::int64_t delta : {-1, 0, 1}) limits.push_back(block + 65528 + delta);
  }
  for (std::int64_t bytes = 100; bytes < copySize; bytes += 9973) limits.push_back(bytes);
  limits.push_back(copySize - 1);
  limits.push_back(copySize);

  SweepFigures figures;
  for (const std::int64_t limit : limits) {
    SCOPED_TRACE("the temporary file takes " + std::to_string(limit) + " bytes");
    Failure failure;
    failure.writeLimit = limit;
    const RunResult run = RunAndCheck(path, failure);
    const bool fits = limit >= copySize;
    EXPECT_EQ(run.ending == Ending::kCleaned, fits);
    if (!fits) {
      EXPECT_EQ(run.ending, IsConsole(path) ? Ending::kFailed : Ending::kWriteFailed);
      if (IsConsole(path)) {
        EXPECT_TRUE(SaysDiskFull(run));
      }
    }
    figures.Count(run, !fits);
    if (::testing::Test::HasFailure()) return;
  }
  std::cout << "[ figures  ] " << path.name << ", short writes: " << figures.Text() << "\n";
  RecordProperty("runs", figures.runs);
}

INSTANTIATE_TEST_SUITE_P(Paths, ShortWrites, ::testing::ValuesIn(WritingPaths()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A real disk that fills up ---------------------------------------------------------------

// A small tmpfs in a mount namespace of this process alone, gone when the process ends.
class SmallDisk {
 public:
  explicit SmallDisk(std::int64_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("kavrel-test", folder_.Path().c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return folder_.Path(); }

  std::int64_t FreeBytes() const {
    struct statvfs info {};
    if (::statvfs(folder_.Path().c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
  }

 private:
  testing::TempFolder folder_;
  bool mounted_ = false;
};

const ReplacementPath& PathNamed(std::string_view name) {
  for (const ReplacementPath& path : kPaths) {
    if (path.name == name) return path;
  }
  throw std::invalid_argument(std::string(name));
}

TEST(DiskFull, RealSmallDiskFillingAtSeveralPoints) {
  constexpr std::int64_t kDiskSize = 1024 * 1024;
  SweepFigures figures;
  // In place with a backup, in place replacing the only copy, and into another folder.
  for (const ReplacementPath* path :
       {&PathNamed("kavrel32"), &PathNamed("Desktop_NoBackup_KeepDate"),
        &PathNamed("Desktop_Elsewhere_New_Overwrite_NoKeepDate")}) {
    // Free space left for the copy, from none to enough for it.
    for (std::int64_t room : {0, 4096, 16384, 65536, 131072, 180224, 262144}) {
      SCOPED_TRACE(std::string(path->name) + " with " + std::to_string(room) + " bytes free");
      SmallDisk disk(kDiskSize);
      if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
      const std::filesystem::path folder = disk.Path() / "photos";
      std::filesystem::create_directory(folder);
      // Fill the disk so that `room` bytes stay free once the source is on it.
      const std::int64_t sourceSize = static_cast<std::int64_t>(CameraPhoto().size()) + 8192;
      const std::int64_t filler = disk.FreeBytes() - sourceSize - room;
      ASSERT_GT(filler, 0);
      testing::WriteFile(disk.Path() / "filler", Bytes(static_cast<std::size_t>(filler), 0xAA));

      const RunResult run = RunAndCheck(*path, {}, folder);
      const bool fits = room > static_cast<std::int64_t>(CameraPhoto().size());
      EXPECT_EQ(run.ending == Ending::kCleaned, fits);
      if (!fits) {
        EXPECT_EQ(run.ending, IsConsole(*path) ? Ending::kFailed : Ending::kWriteFailed);
        if (IsConsole(*path)) {
          EXPECT_TRUE(SaysDiskFull(run));
        }
      }
      figures.Count(run, !fits);
    }
  }
  std::cout << "[ figures  ] real small disk: " << figures.Text() << "\n";
}

}  // namespace
}  // namespace kavrel
