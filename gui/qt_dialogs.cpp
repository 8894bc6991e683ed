#include "gui/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace kavrel {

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

std::optional<QStringList> QtDialogs::ChooseFiles(QWidget* owner, const QString& title,
                                                  const QString& filter) {
  QFileDialog dialog(owner);
  ConfigureOpenFilesDialog(dialog, title, filter);
  dialog.setDirectory(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  lastFolder_ = dialog.directory().absolutePath();
  return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* owner, const QString& caption) {
  const QString folder = QFileDialog::getExistingDirectory(
      owner, caption, lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_,
      QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  lastFolder_ = folder;
  return folder;
}

void QtDialogs::ShowStopMessage(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::critical(owner, title, text, QMessageBox::Ok);
}

}  // namespace kavrel
