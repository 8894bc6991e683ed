/*
 * Runs the program's file and folder choices through Qt's file dialog and returns the chosen paths
 * with native separators. Each choice takes a dialog that opens in a start folder, configures it,
 * runs it and, once something is accepted, remembers the folder for the next one. The open, folder
 * and save choices share that one remembered folder, so saving a file also moves where the next
 * open dialog starts. A cancelled dialog gives nullopt and leaves the folder as it was.
 */
#include "gui/standard_dialogs/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <memory>

#include "gui/common/system_shell.h"
#include "gui/standard_dialogs/file_dialog_for_call.h"
#include "gui/standard_dialogs/start_folder.h"

namespace kavrel {

QString QtNameFilter(const QString& filter) {
  const qsizetype bar = filter.indexOf(u'|');
  if (bar < 0) return filter;
  const QString description = filter.left(bar);
  // "Photos|*.jpg;*.png;" becomes "Photos (*.jpg *.png)": the empty part after the last semicolon
  // is dropped.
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
  // The path of an existing file comes back like any other, so a caller that wants a question
  // before replacing has to ask it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.setDefaultSuffix(QString());
  dialog.setSizeGripEnabled(true);
}

void ConfigureFolderDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("FolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
}

QString QtDialogs::StartFolder() const {
  // Until a usable folder has been remembered, the first folder is worked out anew for each
  // dialog.
  return lastFolder_.isEmpty() ? FirstStartFolder() : lastFolder_;
}

void QtDialogs::Remember(const QString& folder) {
  // Made absolute, so a later change of the current folder cannot alter its meaning. An unusable
  // folder such as /proc leaves the former value, even an empty one.
  lastFolder_ = NextStartFolder(QFileInfo(folder).absoluteFilePath(), lastFolder_);
}

std::optional<QStringList> QtDialogs::ChooseFiles(QWidget* owner, const QString& title,
                                                  const QString& filter) {
  const DialogForCall dialog(DialogKind::kOpenFiles, owner, title, StartFolder());
  // On Windows the same dialog serves each call of this kind, so the filter of the call before
  // must be replaced.
  ConfigureOpenFilesDialog(*dialog, title, filter);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  QStringList chosen = dialog->selectedFiles();
  Remember(QFileInfo(chosen.front()).absolutePath());
  for (QString& file : chosen) file = QDir::toNativeSeparators(file);
  return chosen;
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* owner, const QString& caption) {
  const DialogForCall dialog(DialogKind::kFolder, owner, caption, StartFolder());
  ConfigureFolderDialog(*dialog);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  const QString folder = dialog->selectedFiles().front();
  // The chosen folder itself is remembered, not its parent.
  Remember(folder);
  return QDir::toNativeSeparators(folder);
}

std::optional<QString> QtDialogs::ChooseSaveFile(QWidget* owner, const QString& title,
                                                 const QString& filter,
                                                 const QString& proposedName) {
  // A full path proposes its own folder; a bare name goes into the folder last used, and so
  // does a name whose folder no dialog is to open in.
  const QFileInfo proposed(proposedName);
  // "/photos/a.log" opens in /photos when that is usable; "/proc/a.log" and "a.log" both open in
  // StartFolder() with "a.log" proposed.
  const bool ownFolder = proposed.isAbsolute() && IsUsableStartFolder(proposed.absolutePath());
  const DialogForCall dialog(DialogKind::kSaveFile, owner, title,
                             ownFolder ? proposed.absolutePath() : StartFolder());
  ConfigureSaveFileDialog(*dialog, title, filter);
  // Comes after the dialog is obtained, since on Windows the constructor clears the selected name.
  dialog->selectFile(ownFolder ? proposedName : proposed.fileName());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog->selectedFiles().front();
  // The folder the file went into is the one the next dialog opens in.
  Remember(QFileInfo(chosen).absolutePath());
  return QDir::toNativeSeparators(chosen);
}

void QtDialogs::ShowStopMessage(QWidget* owner, const QString& title, const QString& text) {
  ShowStopMessageBox(owner, title, text);
}

void QtDialogs::ShellOpen(QWidget* owner, const QUrl& document) { OpenInShell(owner, document); }

}  // namespace kavrel
