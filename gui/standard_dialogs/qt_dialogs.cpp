#include "gui/standard_dialogs/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <memory>

#include "gui/common/system_shell.h"
#include "gui/standard_dialogs/file_dialog.h"
#include "gui/standard_dialogs/start_folder.h"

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

void ConfigureFolderDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("FolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
}

namespace {

enum class DialogKind { kOpenFiles, kFolder, kSaveFile };

// The file dialog of one call of the program's dialogs, titled `title`, opening in `folder`
// and standing above `owner` while it runs.
//
// Qt's file dialog stores where it was and how it looked when it is destroyed, whatever the
// program wishes: on Windows in the registry (the FileDialog key under QtProject's
// OrganizationDefaults in HKEY_CURRENT_USER), and kavrel95 writes nothing there. So on Windows
// each kind of dialog is made once, lent to its owner while it runs, and never destroyed: the
// program's end takes its window away, never the object, so nothing is stored. Elsewhere a
// dialog is made for the call.
class DialogForCall {
 public:
  DialogForCall(DialogKind kind, QWidget* owner, const QString& title, const QString& folder) {
#ifdef _WIN32
    static QFileDialog* kept[3] = {};
    QFileDialog*& dialog = kept[static_cast<int>(kind)];
    if (dialog == nullptr) dialog = new QFileDialog;
    dialog_ = dialog;
    dialog_->setParent(owner, dialog_->windowFlags());
    dialog_->setWindowTitle(title);
    dialog_->setDirectory(folder);
    dialog_->selectFile(QString());
#else
    (void)kind;
    dialog_ = MakeFileDialog(owner, title, folder);
#endif
  }
  ~DialogForCall() {
#ifdef _WIN32
    // Kept for the next call, owned by no window that could destroy it.
    dialog_->setParent(nullptr, dialog_->windowFlags());
#endif
  }
  DialogForCall(const DialogForCall&) = delete;
  DialogForCall& operator=(const DialogForCall&) = delete;

  QFileDialog& operator*() const { return *dialog_; }
  QFileDialog* operator->() const { return &*dialog_; }

 private:
#ifdef _WIN32
  QFileDialog* dialog_ = nullptr;
#else
  std::unique_ptr<QFileDialog> dialog_;
#endif
};

}  // namespace

QString QtDialogs::StartFolder() const {
  return lastFolder_.isEmpty() ? FirstStartFolder() : lastFolder_;
}

void QtDialogs::Remember(const QString& folder) {
  lastFolder_ = NextStartFolder(QFileInfo(folder).absoluteFilePath(), lastFolder_);
}

std::optional<QStringList> QtDialogs::ChooseFiles(QWidget* owner, const QString& title,
                                                  const QString& filter) {
  const DialogForCall dialog(DialogKind::kOpenFiles, owner, title, StartFolder());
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
  Remember(folder);
  return QDir::toNativeSeparators(folder);
}

std::optional<QString> QtDialogs::ChooseSaveFile(QWidget* owner, const QString& title,
                                                 const QString& filter,
                                                 const QString& proposedName) {
  // A full path proposes its own folder; a bare name goes into the folder last used, and so
  // does a name whose folder no dialog is to open in.
  const QFileInfo proposed(proposedName);
  const bool ownFolder = proposed.isAbsolute() && IsUsableStartFolder(proposed.absolutePath());
  const DialogForCall dialog(DialogKind::kSaveFile, owner, title,
                             ownFolder ? proposed.absolutePath() : StartFolder());
  ConfigureSaveFileDialog(*dialog, title, filter);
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
