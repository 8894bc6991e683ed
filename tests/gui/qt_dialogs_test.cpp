// The Qt form of the Add Files dialog: the filter the user sees and the files it takes.
#include "gui/qt_dialogs.h"

#include <QComboBox>
#include <QFileDialog>

#include <gtest/gtest.h>

#include "gui/main_window_texts.h"

namespace kavrel {
namespace {

// What stands before the bar is the description. The patterns after it move into a final pair of
// parentheses, with spaces in place of semicolons.
TEST(QtNameFilter, PutsThePatternsWhereQtReadsThem) {
  EXPECT_EQ(QtNameFilter(QString::fromLatin1(texts::kAddPictureFilter)),
            QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi) "
                           "(*.jpg *.jpeg *.jpe *.jfif *.jfi)"));
  EXPECT_EQ(QtNameFilter(QStringLiteral("Logs|*.log")), QStringLiteral("Logs (*.log)"));
  // Without a bar there is nothing to split, so the text comes back unchanged.
  EXPECT_EQ(QtNameFilter(QStringLiteral("All (*)")), QStringLiteral("All (*)"));
}

TEST(AddPictureDialog, ShowsTheTitleAndDescriptionAndTakesSeveralExistingFiles) {
  QFileDialog dialog;
  // Qt's own widgets are needed here: a native dialog would have no fileTypeCombo child to find.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  ConfigureOpenFilesDialog(dialog, QString::fromLatin1(texts::kAddPictureTitle),
                           QString::fromLatin1(texts::kAddPictureFilter));
  EXPECT_EQ(dialog.objectName(), QStringLiteral("AddPictureDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Input Files"));
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_TRUE(dialog.isSizeGripEnabled());

  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  // The checks below dereference the pointer, so a missing combo must end the test here.
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 1);
  // The combo leaves out the last parenthesised group; the semicolon list still shown belongs to
  // the description.
  EXPECT_EQ(types->itemText(0),
            QStringLiteral("JPG Image Files (*.jpg;*.jpeg;*.jpe;*.jfif;*.jfi)"));
  // The patterns Qt filters the listing with are the five extensions.
  const QStringList filters = dialog.nameFilters();
  // Calling front() on an empty list is undefined, hence the assertion.
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().endsWith(QStringLiteral("(*.jpg *.jpeg *.jpe *.jfif *.jfi)")));
}

}  // namespace
}  // namespace kavrel
