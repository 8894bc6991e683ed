// Cleaning on real files: the bytes of cleaned files and backups, the names and dates they
// end up with, the texts of every edition, and what survives when a step fails.
#include "engine/designed/clean_jpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault/fault_injecting_file_services.h"
#include "platform/posix/posix_file_services.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;
using testing::JpegBuilder;

// The camera-like fixture: SOI, 16-byte APP0 (2..19), APP1 of 1000 bytes (20..1023), a
// comment of 20 bytes (1024..1043), then the tables from 1044 on.
constexpr std::int64_t kKeptFrom = 1044;
constexpr std::int64_t kRemoved = kKeptFrom - 20;

class CleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Image data beyond the scan's first block, so the copy has more than that block to move.
    source_ = testing::CameraLikeJpeg();
    source_.insert(source_.end() - 2, 200000, 0x55);
    path_ = folder_ / "photo.jpg";
    testing::WriteFile(path_, source_);
    // An odd second with a fraction, so that the 2-second resolution shows.
    testing::SetModificationTime(path_, 1700000001, 123456789);
  }

  void Clean(Edition edition, const CleanOptions& options = {}) {
    CleanEngine engine(edition, faults_, reporter_, totals_, options);
    engine.CleanJPG(path_);
  }

  std::string ConsoleTranscript(std::string_view ending) const {
    return "\r\nOpening file " + path_ + "...OK\r\nChecking header...JFIF v1.1\r\n" +
           "Searching for JPEG data...Found at " + std::to_string(kKeptFrom) + "\r\n" +
           "Cleaning JPEG..." + std::string(ending);
  }

  Bytes Cleaned() const { return testing::ExpectedCleaned(source_, kKeptFrom); }
  std::vector<std::string> Names() const { return testing::ListFolder(folder_.Path()); }

  testing::TempFolder folder_;
  PosixFileServices files_;
  FaultInjectingFileServices faults_{files_};
  testing::RecordingReporter reporter_;
  CleanTotals totals_;
  Bytes source_;
  std::string path_;
};

// --- Console editions ----------------------------------------------------------------------

TEST_F(CleanTest, ConsoleCleansInPlaceAndKeepsTheOriginalAsBackup) {
  Clean(Edition::kWin32Console);

  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Cleaned 1024 bytes.\r\n"));
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  EXPECT_EQ(Names(), (std::vector<std::string>{"photo.BAK", "photo.jpg"}));
  EXPECT_EQ(totals_, (CleanTotals{1, 0, kRemoved}));
  // The cleaned file has the source's time at 2-second resolution; the backup is the
  // source itself, renamed, with its exact time.
  EXPECT_EQ(testing::ModificationTime(path_), (testing::Timestamp{1700000000, 0}));
  EXPECT_EQ(testing::ModificationTime(folder_ / "photo.BAK"),
            (testing::Timestamp{1700000001, 123456789}));
}

TEST_F(CleanTest, BlockByBlockCopyGivesTheSameBytes) {
  faults_.RefuseTransfers();
  Clean(Edition::kWin32Console);
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(totals_, (CleanTotals{1, 0, kRemoved}));
}

TEST_F(CleanTest, ThumbnailPixelsGoAndTheHeaderIsNormalised) {
  source_ = testing::CameraLikeJpeg(1000, {.thumbnailWidth = 80, .thumbnailHeight = 60});
  testing::WriteFile(path_, source_);
  testing::SetModificationTime(path_, 1700000001);
  ASSERT_EQ(source_[4] * 256 + source_[5], 14416);

  Clean(Edition::kWin32Console);

  const Bytes cleaned = testing::ReadFile(path_);
  ASSERT_EQ(cleaned, testing::ExpectedCleaned(source_, 2 + 14418 + 1004 + 20));
  EXPECT_EQ(cleaned[4] * 256 + cleaned[5], 16);
  EXPECT_EQ(cleaned[18], 0);
  EXPECT_EQ(cleaned[19], 0);
  EXPECT_EQ(static_cast<std::int64_t>(source_.size() - cleaned.size()), totals_.BytesRemoved);
}

TEST_F(CleanTest, ConsoleReplacesAnOldBackup) {
  testing::WriteFile(folder_ / "photo.BAK", {1, 2, 3});
  Clean(Edition::kWin32Console);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
}

TEST_F(CleanTest, ConsoleLeavesSourceAloneWhenAReadOnlyBackupBlocksTheName) {
  const Bytes oldBackup = {9, 9, 9};
  testing::WriteFile(folder_ / "photo.BAK", oldBackup);
  testing::MakeReadOnly(folder_ / "photo.BAK");

  Clean(Edition::kWin32Console);

  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Error #183: Unknown Error.\r\n"));
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), oldBackup);
  EXPECT_EQ(Names(), (std::vector<std::string>{"photo.BAK", "photo.jpg"}));
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(CleanTest, DosEditionCleansWithItsOwnNames) {
  Clean(Edition::kDosConsole);
  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Cleaned 1024 bytes.\r\n"));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  EXPECT_EQ(testing::ModificationTime(path_), (testing::Timestamp{1700000000, 0}));
}

TEST(CleanPassOver, ConsoleEditionsPassOverTheirOwnNames) {
  struct Row {
    const char* name;
    bool passedOverBy32;
    bool passedOverByDos;
  };
  const Row rows[] = {
      {"PHOTO.TMP", true, true},      {"photo.bak", true, true},      {"photo.Tmp", true, true},
      {"photo.tmp.jpg", false, true}, {"photo.jpg.bak", true, false}, {"photo.jpg", false, false},
  };
  for (const Row& row : rows) {
    for (Edition edition : {Edition::kWin32Console, Edition::kDosConsole}) {
      testing::TempFolder folder;
      const std::string path = folder / row.name;
      testing::WriteFile(path, testing::CameraLikeJpeg());
      PosixFileServices files;
      testing::RecordingReporter reporter;
      CleanTotals totals;
      CleanEngine(edition, files, reporter, totals).CleanJPG(path);
      const bool passedOver =
          edition == Edition::kWin32Console ? row.passedOverBy32 : row.passedOverByDos;
      EXPECT_EQ(reporter.Text().empty(), passedOver) << row.name;
      EXPECT_EQ(totals.FilesCleaned, passedOver ? 0 : 1) << row.name;
    }
  }
}

// --- Desktop edition: where the copy goes ---------------------------------------------------

struct Placement {
  const char* name;
  bool sameOutput;
  bool overwrite;
  bool backup;
  bool targetExists;  // in the output folder (another folder than the source's)
  // Expected:
  bool cleaned;
  const char* log;  // with MoreInfo
};

void PrintTo(const Placement& row, std::ostream* out) { *out << row.name; }

class PlacementTest : public CleanTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, CopyGoesWhereTheSettingsSay) {
  const Placement& p = GetParam();
  const std::string output = folder_ / "out";
  std::filesystem::create_directory(output);
  const Bytes existing = {7, 7, 7};
  if (p.targetExists) testing::WriteFile(output + "/photo.jpg", existing);
  testing::WriteFile(folder_ / "photo.BAK", {1});  // an old backup

  CleanOptions options;
  options.SameOutput = p.sameOutput;
  options.Overwrite = p.overwrite;
  options.Backup = p.backup;
  options.OutputPath = output;  // without a trailing separator
  Clean(Edition::kGui, options);

  EXPECT_EQ(reporter_.Text(), p.log);
  EXPECT_EQ(totals_, (CleanTotals{p.cleaned ? 1 : 0, 0, p.cleaned ? kRemoved : 0}));
  const std::string target = p.sameOutput ? path_ : output + "/photo.jpg";
  if (p.cleaned) {
    EXPECT_EQ(testing::ReadFile(target), Cleaned());
  } else if (p.targetExists) {
    EXPECT_EQ(testing::ReadFile(target), existing);
  }
  if (!p.sameOutput) {
    EXPECT_EQ(testing::ReadFile(path_), source_) << "the source is never touched";
  }
  const bool backupMade = p.cleaned && p.sameOutput && p.backup;
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), backupMade ? source_ : Bytes{1});
  EXPECT_FALSE(testing::Exists(folder_ / "photo.TMP"));
  EXPECT_FALSE(testing::Exists(output + "/photo.TMP"));
}

const char* const kCleanedLog = "Processing photo...Cleaned 1024 bytes\r\n";
const char* const kRefusedLog = "Processing photo...Can clean 1024 bytes (overwrite disabled)\r\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, PlacementTest,
    ::testing::Values(
        Placement{"InPlaceWithoutOverwriteIsRefused", true, false, true, false, false, kRefusedLog},
        Placement{"InPlaceWithBackup", true, true, true, false, true, kCleanedLog},
        Placement{"InPlaceWithoutBackup", true, true, false, false, true, kCleanedLog},
        Placement{"ElsewhereExistingWithoutOverwriteIsRefused", false, false, false, true, false,
                  kRefusedLog},
        Placement{"ElsewhereNew", false, false, false, false, true, kCleanedLog},
        Placement{"ElsewhereNewWithOverwrite", false, true, false, false, true, kCleanedLog},
        Placement{"ElsewhereExistingWithOverwrite", false, true, false, true, true, kCleanedLog},
        Placement{"ElsewhereIgnoresBackup", false, true, true, false, true, kCleanedLog}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, DesktopWithoutMoreInfoWritesOnlyTheAlwaysTexts) {
  CleanOptions options;
  options.MoreInfo = false;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "");
  EXPECT_EQ(totals_.FilesCleaned, 1);

  // A refusal because the target exists elsewhere is written always, without the name.
  const std::string output = folder_ / "out";
  std::filesystem::create_directory(output);
  testing::WriteFile(output + "/photo.jpg", {1});
  testing::WriteFile(path_, source_);
  options.SameOutput = false;
  options.Overwrite = false;
  options.OutputPath = output + "/";
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "Can clean 1024 bytes (overwrite disabled)\r\n");
}

TEST_F(CleanTest, DesktopTargetInTheSourceFolderReplacesTheSourceWithoutBackup) {
  CleanOptions options;
  options.SameOutput = false;
  options.OutputPath = folder_.Path().string();
  Clean(Edition::kGui, options);
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
}

TEST_F(CleanTest, DesktopKeepDateCopiesTimeAndAttributes) {
  testing::MakeReadOnly(path_);
  Clean(Edition::kGui);  // with a backup, a read-only source can take the backup name
  EXPECT_EQ(reporter_.Text(), kCleanedLog);
  EXPECT_EQ(testing::ModificationTime(path_), (testing::Timestamp{1700000000, 0}));
  EXPECT_EQ(std::filesystem::status(path_).permissions(),
            std::filesystem::status(folder_ / "photo.BAK").permissions());
  EXPECT_TRUE(files_.GetAttributes(path_).attributes.ReadOnly());
}

TEST_F(CleanTest, DesktopWithoutKeepDateGivesTheCopyItsOwnTime) {
  CleanOptions options;
  options.KeepDate = false;
  Clean(Edition::kGui, options);
  EXPECT_GT(testing::ModificationTime(path_).seconds, 1700000001);
}

TEST_F(CleanTest, DesktopReadOnlySourceCannotBeErasedWithoutBackup) {
  testing::MakeReadOnly(path_);
  CleanOptions options;
  options.Backup = false;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't erase source\r\n");
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.TMP"), Cleaned()) << "the copy stays beside it";
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(CleanTest, DesktopReadOnlyTargetElsewhereIsNotReplaced) {
  const std::string output = folder_ / "out";
  std::filesystem::create_directory(output);
  testing::WriteFile(output + "/photo.jpg", {5});
  testing::MakeReadOnly(output + "/photo.jpg");
  CleanOptions options;
  options.SameOutput = false;
  options.OutputPath = output;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't rename TMP\r\n");
  EXPECT_EQ(testing::ReadFile(output + "/photo.jpg"), Bytes{5});
  EXPECT_EQ(totals_.FilesInError, 1);
}

TEST_F(CleanTest, DesktopReplacesTheOnlyCopyAtomicallyAfterFlushingIt) {
  CleanOptions options;
  options.Backup = false;
  Clean(Edition::kGui, options);
  ASSERT_EQ(testing::ReadFile(path_), Cleaned());

  // The source is never deleted first: the flushed copy takes over its name in one step.
  std::vector<FileOperation> steps;
  for (const OperationRecord& call : faults_.Calls()) {
    if (call.operation == FileOperation::kDelete) ADD_FAILURE() << "deleted " << call.path;
    if (call.operation == FileOperation::kSync || call.operation == FileOperation::kReplace) {
      steps.push_back(call.operation);
    }
  }
  EXPECT_EQ(steps, (std::vector<FileOperation>{FileOperation::kSync, FileOperation::kReplace}));
}

// --- Desktop edition: corrupt files ---------------------------------------------------------

struct CorruptCase {
  const char* name;
  bool moreInfo;
  bool deleteCorrupt;
  bool readOnly;
  const char* log;
  bool deleted;
};

void PrintTo(const CorruptCase& row, std::ostream* out) { *out << row.name; }

class CorruptTest : public CleanTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptTest, CorruptFileHandling) {
  const CorruptCase& c = GetParam();
  testing::WriteFile(path_, JpegBuilder().StartOfImage().App0Jfif().Segment(0xE1, 10).Get());
  if (c.readOnly) testing::MakeReadOnly(path_);
  CleanOptions options;
  options.MoreInfo = c.moreInfo;
  options.DeleteCorrupt = c.deleteCorrupt;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), c.log);
  EXPECT_EQ(testing::Exists(path_), !c.deleted);
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CorruptTest,
    ::testing::Values(
        CorruptCase{"Ignored", true, false, false, "Processing photo...Error in file\r\n", false},
        CorruptCase{"IgnoredQuietlyLeavesAnEmptyLine", false, false, false, "\r\n", false},
        CorruptCase{"Deleted", true, true, false, "Processing photo...Error in file: deleted\r\n",
                    true},
        CorruptCase{"DeletedQuietly", false, true, false, ": deleted\r\n", true},
        CorruptCase{"ReadOnlyIsDeletedToo", true, true, true,
                    "Processing photo...Error in file: deleted\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, CorruptFileThatCannotBeDeletedSaysSo) {
  testing::WriteFile(path_, JpegBuilder().StartOfImage().App0Jfif().Segment(0xE1, 10).Get());
  faults_.FailOperation(FileOperation::kDelete, "photo.jpg", io::kAccessDenied);
  CleanOptions options;
  options.DeleteCorrupt = true;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "Processing photo...Error in file: can't delete\r\n");
  EXPECT_TRUE(testing::Exists(path_));
}

// --- Failures while writing and replacing ---------------------------------------------------

struct WriteFailure {
  const char* name;
  FileOperation operation;
  const char* pathSuffix;
  int occurrence;
  IoResult code;
  bool blockCopy = false;  // copy through the buffer instead of inside the system
};

void PrintTo(const WriteFailure& row, std::ostream* out) { *out << row.name; }

class WriteFailureTest : public CleanTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, ConsoleReportsItAndLeavesTheSourceAlone) {
  const WriteFailure& f = GetParam();
  faults_.FailOperation(f.operation, f.pathSuffix, f.code, f.occurrence);
  if (f.blockCopy) faults_.RefuseTransfers();
  Clean(Edition::kWin32Console);
  ASSERT_TRUE(faults_.AnyInjected());
  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Error #" + std::to_string(f.code) + ": " +
                                                std::string(IoErrorText(f.code)) + "\r\n"));
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_P(WriteFailureTest, DesktopLogsItRemovesTheCopyAndCountsAnError) {
  const WriteFailure& f = GetParam();
  faults_.FailOperation(f.operation, f.pathSuffix, f.code, f.occurrence);
  if (f.blockCopy) faults_.RefuseTransfers();
  CleanOptions options;
  options.Backup = false;  // the copy would replace the only copy of the image
  Clean(Edition::kGui, options);
  ASSERT_TRUE(faults_.AnyInjected());
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't write TMP\r\n");
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriteFailureTest,
    ::testing::Values(
        WriteFailure{"CreateTemporary", FileOperation::kCreate, ".TMP", 1, 5},
        WriteFailure{"WriteHeader", FileOperation::kWrite, ".TMP", 1, 101},
        WriteFailure{"WriteFirstBlock", FileOperation::kWrite, ".TMP", 2, 101, true},
        WriteFailure{"CopyInsideTheSystem", FileOperation::kTransfer, "photo.jpg", 1, 23},
        WriteFailure{"ReadSourceBlock", FileOperation::kRead, "photo.jpg", 2, 23, true},
        WriteFailure{"WriteLaterBlock", FileOperation::kWrite, ".TMP", 3, 101, true},
        WriteFailure{"CloseSource", FileOperation::kClose, "photo.jpg", 1, 31},
        WriteFailure{"CloseTemporary", FileOperation::kClose, ".TMP", 1, 101}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanTest, ConsoleDiskFullPartWayLeavesNoHalfCopy) {
  // The copy takes several blocks; the disk fills during the second.
  faults_.LimitWrites(".TMP", 100000);
  Clean(Edition::kWin32Console);
  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Error #101: Disk full.\r\n"));
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
}

// A failed step of putting the copy in place leaves the source under its name with its
// content, with hard links (the backup a second name, the copy replacing the source) and
// without (the source renamed, then the copy).
TEST_F(CleanTest, ConsoleFailedPlacementKeepsTheSource) {
  struct Row {
    const char* step;
    bool links;
    FileOperation operation;
    const char* name;
  };
  for (const Row& row : {Row{"backup, linked", true, FileOperation::kLink, "photo.BAK"},
                         Row{"backup, renamed", false, FileOperation::kRename, "photo.BAK"},
                         Row{"copy, replacing", true, FileOperation::kReplace, "photo.jpg"},
                         Row{"copy, renamed", false, FileOperation::kRename, "photo.jpg"}}) {
    SCOPED_TRACE(row.step);
    FaultInjectingFileServices faults(files_);
    if (!row.links) faults.RefuseLinks();
    faults.FailOperation(row.operation, row.name, io::kAccessDenied);
    reporter_.Clear();
    totals_ = {};
    CleanEngine(Edition::kWin32Console, faults, reporter_, totals_).CleanJPG(path_);
    EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Error #5: Access denied.\r\n"));
    EXPECT_EQ(testing::ReadFile(path_), source_);
    EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
  }
}

// With hard links the source's name holds a complete image at every moment: the backup is a
// second name, and the copy then takes the source's name over in one step.
TEST_F(CleanTest, ConsoleMakesTheBackupAsASecondNameThenReplacesTheSource) {
  Clean(Edition::kWin32Console);
  std::vector<std::string> steps;
  for (const OperationRecord& call : faults_.Calls()) {
    if (call.operation == FileOperation::kLink || call.operation == FileOperation::kReplace ||
        call.operation == FileOperation::kRename) {
      steps.push_back(std::string(OperationName(call.operation)) + " " +
                      std::filesystem::path(call.path).filename().string());
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Link photo.BAK", "Replace photo.jpg"}));
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
}

TEST_F(CleanTest, ConsoleKeepsBothCopiesWhenTheSourceCannotGetItsNameBack) {
  faults_.RefuseLinks();
  faults_.FailOperation(FileOperation::kRename, "photo.jpg", io::kAccessDenied, 1);
  faults_.FailOperation(FileOperation::kRename, "photo.jpg", io::kAccessDenied, 2);
  Clean(Edition::kWin32Console);
  EXPECT_EQ(reporter_.Text(),
            ConsoleTranscript("Error #5: Access denied.\r\nError #5: Access denied.\r\n"));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.TMP"), Cleaned());
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

// The names' steps and the syncs between them, in the order they come.
std::vector<std::string> NamingSteps(const FaultInjectingFileServices& faults) {
  std::vector<std::string> steps;
  for (const OperationRecord& call : faults.Calls()) {
    switch (call.operation) {
      case FileOperation::kSync:
      case FileOperation::kLink:
      case FileOperation::kReplace:
      case FileOperation::kRename:
      case FileOperation::kDelete:
      case FileOperation::kSyncFile:
        steps.push_back(std::string(OperationName(call.operation)) + " " +
                        std::filesystem::path(call.path).filename().string());
        break;
      case FileOperation::kSyncFolder:
        steps.emplace_back("SyncFolder");
        break;
      default:
        break;
    }
  }
  return steps;
}

// Each name is on the medium before the next step: the copy before it takes a name, the
// backup's name before the source's name goes to the copy, then the copy under its new name
// and the folder, before the file is reported cleaned.
TEST_F(CleanTest, EveryNameIsSyncedBeforeTheNextStep) {
  for (bool links : {true, false}) {
    SCOPED_TRACE(links);
    std::filesystem::remove(folder_ / "photo.BAK");
    testing::WriteFile(path_, source_);
    FaultInjectingFileServices faults(files_);
    if (!links) faults.RefuseLinks();
    totals_ = {};
    CleanEngine(Edition::kWin32Console, faults, reporter_, totals_).CleanJPG(path_);
    const std::vector<std::string> expected =
        links ? std::vector<std::string>{"Sync photo.TMP", "Link photo.BAK", "SyncFolder",
                                         "Replace photo.jpg", "SyncFolder"}
              : std::vector<std::string>{"Sync photo.TMP",     "Link photo.BAK", "Rename photo.BAK",
                                         "SyncFile photo.BAK", "SyncFolder",     "Rename photo.jpg",
                                         "SyncFile photo.jpg", "SyncFolder"};
    EXPECT_EQ(NamingSteps(faults), expected);
    EXPECT_EQ(totals_, (CleanTotals{1, 0, kRemoved}));
  }
}

// A failure at every step after the copy was written: the source has its name back before
// anything else happens, what this file's cleaning made goes, and the file is an error with
// the edition's own message.
TEST_F(CleanTest, AFailureAtEveryStepAfterTheCopyLeavesTheFolderAsItWas) {
  struct Row {
    const char* step;
    bool links;
    FileOperation operation;
    const char* name;
    int occurrence;
    const char* desktopText;
  };
  const Row rows[] = {
      {"copy synced", true, FileOperation::kSync, "photo.TMP", 1, "Can't write TMP"},
      {"backup linked", true, FileOperation::kLink, "photo.BAK", 1, "Can't make backup"},
      {"backup renamed", false, FileOperation::kRename, "photo.BAK", 1, "Can't make backup"},
      {"linked backup synced", true, FileOperation::kSyncFolder, "", 1, "Can't make backup"},
      {"renamed backup synced", false, FileOperation::kSyncFile, "photo.BAK", 1,
       "Can't make backup"},
      {"folder synced after the renamed backup", false, FileOperation::kSyncFolder, "", 1,
       "Can't make backup"},
      {"copy replacing", true, FileOperation::kReplace, "photo.jpg", 1, "Can't rename TMP"},
      {"copy renamed", false, FileOperation::kRename, "photo.jpg", 1, "Can't rename TMP"},
      {"renamed copy synced under its name", false, FileOperation::kSyncFile, "photo.jpg", 1,
       "Can't rename TMP"},
      {"folder synced after the copy", true, FileOperation::kSyncFolder, "", 2, "Can't rename TMP"},
      {"folder synced after the renamed copy", false, FileOperation::kSyncFolder, "", 2,
       "Can't rename TMP"},
  };
  for (Edition edition : {Edition::kWin32Console, Edition::kDosConsole, Edition::kGui}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(edition) << ": " << row.step);
      testing::WriteFile(path_, source_);
      FaultInjectingFileServices faults(files_);
      if (!row.links) faults.RefuseLinks();
      faults.FailOperation(row.operation, row.name, io::kGeneralFailure, row.occurrence);
      reporter_.Clear();
      totals_ = {};
      CleanEngine(edition, faults, reporter_, totals_).CleanJPG(path_);
      EXPECT_TRUE(faults.AnyInjected());
      EXPECT_EQ(testing::ReadFile(path_), source_);
      EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
      EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
      if (edition == Edition::kGui) {
        EXPECT_EQ(reporter_.Text(), "Processing photo..." + std::string(row.desktopText) + "\r\n");
      } else {
        EXPECT_TRUE(reporter_.Text().ends_with("Cleaning JPEG...Error #31: Unknown Error.\r\n"))
            << reporter_.Text();
      }
      // Once the source's name was given away, giving it back is the first step after the
      // failure.
      const std::vector<std::string> steps = NamingSteps(faults);
      const auto failed = std::find_if(steps.begin(), steps.end(), [&](const std::string& s) {
        return s.starts_with(OperationName(row.operation));
      });
      ASSERT_NE(failed, steps.end());
      if (!row.links && std::string_view(row.step) != "backup renamed" &&
          row.operation != FileOperation::kSync) {
        const auto next = std::find_if(failed + 1, steps.end(), [](const std::string& s) {
          return s != "SyncFolder" && !s.starts_with("SyncFile");
        });
        ASSERT_NE(next, steps.end());
        EXPECT_TRUE(*next == "Rename photo.jpg" || *next == "Replace photo.jpg") << *next;
      }
    }
  }
}

// A photo another program holds open (Windows: shared for reading and writing, not for
// deleting) cannot be replaced, and its second name cannot be removed while it is held: the
// copy goes all the same, and the source keeps its name and content.
TEST_F(CleanTest, TheCopyGoesWhenTheBackupNameCannotBeRemoved) {
  faults_.FailOperation(FileOperation::kReplace, "photo.jpg", io::kAccessDenied);
  faults_.FailOperation(FileOperation::kDelete, "photo.BAK", io::kSharingViolation);
  Clean(Edition::kWin32Console);
  EXPECT_EQ(reporter_.Text(), ConsoleTranscript("Error #5: Access denied.\r\n"
                                                "Error #32: Unknown Error.\r\n"));
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_FALSE(testing::Exists(folder_ / "photo.TMP"));
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(CleanTest, DesktopFailedBackupIsCountedAsAnError) {
  faults_.FailOperation(FileOperation::kLink, "photo.BAK", io::kAccessDenied);
  Clean(Edition::kGui);
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't make backup\r\n");
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(CleanTest, DesktopFailedReplaceKeepsTheSource) {
  faults_.FailOperation(FileOperation::kReplace, "photo.jpg", io::kAccessDenied);
  CleanOptions options;
  options.Backup = false;
  Clean(Edition::kGui, options);
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't rename TMP\r\n");
  EXPECT_EQ(testing::ReadFile(path_), source_);
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

TEST_F(CleanTest, ConsoleReportsAFailedHeaderReadAndNamesTheOutcome) {
  faults_.FailOperation(FileOperation::kRead, "photo.jpg", io::kAccessDenied);
  Clean(Edition::kWin32Console);
  EXPECT_EQ(reporter_.Text(), "\r\nOpening file " + path_ +
                                  "...OK\r\nChecking header...Error #5: Access denied.\r\n"
                                  "Unknown\r\n");
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
}

// --- Helpers ---------------------------------------------------------------------------------

// --- Privacy, shared backup names and the folder lock -------------------------------------

// A private photo stays private on every path of the desktop edition, with or without
// KeepDate, in place or in another folder.
TEST_F(CleanTest, DesktopCopyGetsTheSourcesPermissionBitsOnEveryPath) {
  const std::filesystem::path out = folder_.Path() / "out";
  std::filesystem::create_directory(out);
  struct Row {
    const char* name;
    CleanOptions options;
    std::filesystem::path cleaned;
  };
  const std::vector<Row> rows = {
      {"in place with backup, no KeepDate", {.KeepDate = false}, path_},
      {"in place without backup", {.KeepDate = false, .Backup = false}, path_},
      {"elsewhere",
       {.SameOutput = false, .OutputPath = out.string(), .KeepDate = false},
       out / "photo.jpg"},
      {"elsewhere with KeepDate",
       {.SameOutput = false, .OutputPath = out.string()},
       out / "photo.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(folder_ / "photo.BAK");
    std::filesystem::remove(out / "photo.jpg");
    testing::WriteFile(path_, source_);
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Clean(Edition::kGui, row.options);
    ASSERT_EQ(testing::ReadFile(row.cleaned), Cleaned());
    EXPECT_EQ(std::filesystem::status(row.cleaned).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

// Without KeepDate the read-only attribute is not copied: the owner may write the copy.
TEST_F(CleanTest, DesktopCopyOfAReadOnlySourceIsWritableWithoutKeepDate) {
  std::filesystem::permissions(
      path_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  Clean(Edition::kGui, {.KeepDate = false});
  ASSERT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(std::filesystem::status(path_).permissions(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read);
}

// photo.jpg and photo.jpeg of one batch share the backup name photo.BAK: the second never
// deletes the first's original.
TEST_F(CleanTest, ABackupMadeEarlierInTheBatchNeverMakesWay) {
  const std::string second = folder_ / "photo.jpeg";
  Bytes other = source_;
  other[300] ^= 0xFF;  // inside the APP1: another photo, cleaned the same way
  testing::WriteFile(second, other);
  for (Edition edition : {Edition::kGui, Edition::kWin32Console}) {
    SCOPED_TRACE(static_cast<int>(edition));
    std::filesystem::remove(folder_ / "photo.BAK");
    testing::WriteFile(path_, source_);
    testing::WriteFile(second, other);
    reporter_.Clear();
    totals_ = {};
    CleanEngine engine(edition, faults_, reporter_, totals_);
    engine.CleanJPG(path_);
    engine.CleanJPG(second);
    EXPECT_EQ(testing::ReadFile(path_), Cleaned());
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
    EXPECT_EQ(testing::ReadFile(second), other);
    EXPECT_EQ(totals_, (CleanTotals{1, 1, kRemoved}));
    // Both editions remove their copy: the folder is as it was before this file.
    EXPECT_FALSE(testing::Exists(folder_ / "photo.TMP"));
    const std::string expected =
        edition == Edition::kGui ? "Can't make backup\r\n" : "Error #183: Unknown Error.\r\n";
    EXPECT_TRUE(reporter_.Text().ends_with(expected)) << reporter_.Text();
  }
  // The next batch is another run, and photo.BAK still holds the first's only original: the
  // second is left alone again, the first being clean already.
  for (Edition edition : {Edition::kGui, Edition::kWin32Console}) {
    SCOPED_TRACE(static_cast<int>(edition));
    reporter_.Clear();
    totals_ = {};
    CleanEngine next(edition, faults_, reporter_, totals_);
    next.CleanJPG(second);
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
    EXPECT_EQ(testing::ReadFile(second), other);
    EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
    EXPECT_FALSE(testing::Exists(folder_ / "photo.TMP"));
  }
}

// Which of two photos sharing a backup name is cleaned first, and in which run, never lets
// the other's cleaning replace that backup; nor does a backup beside a temporary copy (a
// cleaning stopped between its two renames: the photo has these two names only) make way.
TEST_F(CleanTest, ABackupAnotherPhotoMayOwnNeverMakesWay) {
  const std::string second = folder_ / "photo.jpeg";
  // Another image: its scan data ends otherwise.
  Bytes other = source_;
  other[other.size() - 4] ^= 0x55;
  Bytes otherCleaned = Cleaned();
  otherCleaned[otherCleaned.size() - 4] ^= 0x55;
  struct Row {
    const char* what;
    bool sibling;    // photo.jpeg, a JPEG file, is there
    bool temporary;  // a photo.TMP is there
  };
  const Row rows[] = {
      {"another photo", true, false}, {"a stopped cleaning", false, true}, {"both", true, true}};
  for (const Row& row : rows) {
    for (Edition edition : {Edition::kGui, Edition::kWin32Console}) {
      SCOPED_TRACE(std::string(row.what) + " " + std::to_string(static_cast<int>(edition)));
      std::filesystem::remove(second);
      testing::WriteFile(path_, source_);
      testing::WriteFile(folder_ / "photo.BAK", other);
      if (row.sibling) testing::WriteFile(second, Cleaned());
      if (row.temporary) testing::WriteFile(folder_ / "photo.TMP", otherCleaned);
      reporter_.Clear();
      totals_ = {};
      CleanEngine engine(edition, faults_, reporter_, totals_);
      engine.CleanJPG(path_);
      EXPECT_EQ(testing::ReadFile(path_), source_);
      EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), other);
      EXPECT_EQ(testing::Exists(folder_ / "photo.TMP"), row.temporary);
      if (row.temporary) {
        EXPECT_EQ(testing::ReadFile(folder_ / "photo.TMP"), otherCleaned);
      }
      EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
      std::filesystem::remove(folder_ / "photo.TMP");
    }
  }
}

// A file of the same name that is no JPEG (a raw file, a sidecar) is given no backup, and a
// copy a run left unfinished is this photo's own: an old backup makes way as ever.
TEST_F(CleanTest, AnOldBackupBesideFilesThatAreNoJpegMakesWay) {
  testing::WriteFile(folder_ / "photo.cr2", Bytes{'I', 'I', '*', 0, 1, 2});
  testing::WriteFile(folder_ / "photo.xmp", Bytes{'<', '?', 'x'});
  testing::WriteFile(folder_ / "photo.x.jpeg", Cleaned());  // its backup is photo.x.BAK
  for (Edition edition : {Edition::kGui, Edition::kWin32Console}) {
    SCOPED_TRACE(static_cast<int>(edition));
    testing::WriteFile(path_, source_);
    testing::WriteFile(folder_ / "photo.BAK", Bytes{7, 7});
    Bytes unfinished = Cleaned();
    unfinished.resize(unfinished.size() / 2);
    testing::WriteFile(folder_ / "photo.TMP", unfinished);
    totals_ = {};
    CleanEngine engine(edition, faults_, reporter_, totals_);
    engine.CleanJPG(path_);
    EXPECT_EQ(testing::ReadFile(path_), Cleaned());
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
    EXPECT_EQ(totals_, (CleanTotals{1, 0, kRemoved}));
  }
}

// A folder another process holds for longer than the wait is reported as a file that cannot
// be opened, and nothing in it is touched.
TEST_F(CleanTest, AFolderHeldElsewhereIsReportedAsCannotOpen) {
  PosixFileServices patient(std::chrono::milliseconds(50));
  const LockResult held = patient.LockFolder(folder_.Path().string() + "/");
  ASSERT_NE(held.lock, nullptr);
  // Another open of the folder is another holder, as another process would be.
  for (Edition edition : {Edition::kWin32Console, Edition::kGui}) {
    reporter_.Clear();
    totals_ = {};
    CleanEngine engine(edition, patient, reporter_, totals_);
    engine.CleanJPG(path_);
    EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
    const std::string expected =
        edition == Edition::kGui ? "Processing photo...Can't open: 32\r\n"
                                 : "\r\nOpening file " + path_ + "...Error #32: Unknown Error.\r\n";
    EXPECT_EQ(reporter_.Text(), expected);
    EXPECT_EQ(testing::ReadFile(path_), source_);
    EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
  }
}

TEST(ToDosResolution, TruncatesToAnEvenSecond) {
  EXPECT_EQ(ToDosResolution({1700000001, 999999999}), (FileTime{1700000000, 0}));
  EXPECT_EQ(ToDosResolution({1700000000, 5}), (FileTime{1700000000, 0}));
  EXPECT_EQ(ToDosResolution({-3, 0}), (FileTime{-4, 0}));
  EXPECT_EQ(ToDosResolution({-2, 7}), (FileTime{-2, 0}));
}

}  // namespace
}  // namespace kavrel
