/*
 * Runs each dialog to completion and turns a cancelled one into an empty optional. The three
 * choosers share lastFolder_, with the home folder standing in while it is empty, and they write
 * it only after an accepted choice, so cancelling leaves it alone. The two Configure functions set
 * up a dialog that their caller owns and runs, and both pass the filter through QtNameFilter.
 */
#include "gui/qt_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace kavrel {

// "Pictures|*.bmp;*.gif" becomes "Pictures (*.bmp *.gif)", since Qt separates patterns with
// blanks. Text without a bar comes back unchanged, and an empty pattern, as after a trailing
// semicolon, is dropped.
QString QtNameFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(u'|');
  if (bar < 0) return filter;
  const QString description = filter.left(bar);
  const QStringList patterns = filter.mid(bar + 1).split(u';', Qt::SkipEmptyParts);
  return description + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
}

void ConfigureOpenFilesDialog(QFileDialog& dialog, const QString& title, const QString& filter) {
  dialog.setObjectName(QStringLiteral("AddPictureDialog"));
  dialog.setWindowTitle(title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.setSizeGripEnabled(true);
}

void ConfigureSaveFileDialog(QFileDialog& dialog, const QString& title, const QString& filter) {
  dialog.setObjectName(QStringLiteral("SaveLogDialog"));
  dialog.setWindowTitle(title);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.setDefaultSuffix(QString());
  dialog.setSizeGripEnabled(true);
}

std::optional<QStringList> QtDialogs::ChooseFiles(QWidget* owner, const QString& title,
                                                  const QString& filter) {
  QFileDialog dialog(owner);
  ConfigureOpenFilesDialog(dialog, title, filter);
  dialog.setDirectory(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Asked of the dialog after it closes, because the user may have browsed away from the folder it
  // opened in.
  lastFolder_ = dialog.directory().absolutePath();
  return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* owner, const QString& caption) {
  const QString folder = QFileDialog::getExistingDirectory(
      owner, caption, lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_,
      QFileDialog::ShowDirsOnly);
  // getExistingDirectory reports cancelling as an empty string, which must not reach lastFolder_.
  if (folder.isEmpty()) return std::nullopt;
  lastFolder_ = folder;
  return folder;
}

std::optional<QString> QtDialogs::ChooseSaveFile(QWidget* owner, const QString& title,
                                                 const QString& filter,
                                                 const QString& proposedName) {
  QFileDialog dialog(owner);
  ConfigureSaveFileDialog(dialog, title, filter);
  // A full path proposes its own folder; a bare name goes into the folder last used.
  if (!QFileInfo(proposedName).isAbsolute()) {
    dialog.setDirectory(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
  }
  // Comes after setDirectory, so that a bare name belongs to the folder just set; an absolute path
  // moves the dialog to its own folder.
  dialog.selectFile(proposedName);
  // The emptiness test protects front() below, which needs at least one entry.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  lastFolder_ = dialog.directory().absolutePath();
  return dialog.selectedFiles().front();
}

void QtDialogs::ShowStopMessage(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::critical(owner, title, text, QMessageBox::Ok);
}

void QtDialogs::ShellOpen(QWidget*, const QUrl& document) { QDesktopServices::openUrl(document); }

}  // namespace kavrel
