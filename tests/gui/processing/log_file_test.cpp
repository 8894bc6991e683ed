// Saving the log: the bytes go into the file as they are, and a failure comes back with the
// system's reason. The Qt form of the Save Log dialog.
#include "gui/processing/log_file.h"

#include <QComboBox>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/processing/process_texts.h"
#include "gui/standard_dialogs/qt_dialogs.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

std::string FileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(SaveLogFile, WritesTheBytesExactlyAndReplacesAnOldFile) {
  testing::TempFolder folder;
  const std::string path = folder / "kavrel.log";
  testing::WriteFile(path, std::vector<std::uint8_t>(5000, 'o'));  // longer than the log
  // CR LF stays CR LF, 8-bit characters stay as they are, nothing is put in front.
  const std::string log =
      "KAVREL95 - Kavrel 95 v1.9\r\n\r\nProcessing caf\xe9...Cleaned 9 bytes\r\n";
  const LogSaveResult saved = SaveLogFile(QString::fromStdString(path), log);
  EXPECT_TRUE(saved.saved);
  EXPECT_TRUE(saved.reason.isEmpty());
  EXPECT_EQ(FileText(path), log);
}

TEST(SaveLogFile, AnEmptyLogMakesAnEmptyFile) {
  testing::TempFolder folder;
  const std::string path = folder / "empty.log";
  EXPECT_TRUE(SaveLogFile(QString::fromStdString(path), "").saved);
  EXPECT_TRUE(testing::Exists(path));
  EXPECT_EQ(FileText(path), "");
}

struct FailureCase {
  const char* name;
  std::string path;
  QString reason;
};

TEST(SaveLogFile, AFailureSaysWhy) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "a-folder");
  const FailureCase cases[] = {
      {"missing folder", folder / "missing/kavrel.log",
       QStringLiteral("No such file or directory")},
      {"a folder's name", folder / "a-folder", QStringLiteral("Is a directory")},
      // A device that takes nothing: the write itself fails.
      {"full medium", "/dev/full", QStringLiteral("No space left on device")},
  };
  for (const FailureCase& c : cases) {
    const LogSaveResult saved = SaveLogFile(QString::fromStdString(c.path), "some log\r\n");
    EXPECT_FALSE(saved.saved) << c.name;
    EXPECT_EQ(saved.reason, c.reason) << c.name;
  }
}

TEST(SaveLogDialog, ShowsTheTitleAndFilterAndNeitherAddsAnExtensionNorAsks) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  ConfigureSaveFileDialog(dialog, QString::fromLatin1(process_texts::kSaveLogTitle),
                          QString::fromLatin1(process_texts::kSaveLogFilter));
  EXPECT_EQ(dialog.objectName(), QStringLiteral("SaveLogDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save Log"));
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(dialog.defaultSuffix().isEmpty());

  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 1);
  EXPECT_EQ(types->itemText(0), QStringLiteral("Log Files (*.log;*.txt)"));
  const QStringList filters = dialog.nameFilters();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().endsWith(QStringLiteral("(*.log *.txt)")));
}

}  // namespace
}  // namespace kavrel
