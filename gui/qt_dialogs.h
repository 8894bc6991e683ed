// The standard dialogs as Qt provides them.
#pragma once

#include <QString>

#include "gui/dialogs.h"

class QFileDialog;

namespace kavrel {

// A filter of the form "description|pattern;pattern..." as a Qt name filter. The
// description stays the text the user sees; the patterns follow it in the parenthesis Qt
// takes them from, and ConfigureOpenFilesDialog hides that part again.
QString QtNameFilter(const QString& filter);

// Sets a file dialog up as the open-file dialog of ChooseFiles: title, filter, several
// existing files.
void ConfigureOpenFilesDialog(QFileDialog& dialog, const QString& title, const QString& filter);

// Sets a file dialog up as the save-file dialog of ChooseSaveFile: title, filter, one file
// that need not exist, no extension added, no question before replacing.
void ConfigureSaveFileDialog(QFileDialog& dialog, const QString& title, const QString& filter);

// The dialogs open where the user last chose something, in the home folder at first.
class QtDialogs final : public Dialogs {
 public:
  std::optional<QStringList> ChooseFiles(QWidget* owner, const QString& title,
                                         const QString& filter) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& caption) override;
  std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title,
                                        const QString& filter,
                                        const QString& proposedName) override;
  void ShowStopMessage(QWidget* owner, const QString& title, const QString& text) override;
  void ShellOpen(QWidget* owner, const QUrl& document) override;

 private:
  QString lastFolder_;
};

}  // namespace kavrel
