// The standard dialogs as Qt provides them.
#pragma once

#include <QString>

#include "gui/standard_dialogs/dialogs.h"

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

// Sets a file dialog up as the folder browser of ChooseFolder: existing folders only, and an
// OK button, as the captions ("... and click OK") ask for.
void ConfigureFolderDialog(QFileDialog& dialog);

// The dialogs open in the folder the program was started from at first, later where the
// user last chose something (start_folder.h).
class QtDialogs final : public Dialogs {
 public:
  std::optional<QStringList> ChooseFiles(QWidget* owner, const QString& title,
                                         const QString& filter) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& caption) override;
  std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title, const QString& filter,
                                        const QString& proposedName) override;
  void ShowStopMessage(QWidget* owner, const QString& title, const QString& text) override;
  void ShellOpen(QWidget* owner, const QUrl& document) override;

 private:
  QString StartFolder() const;
  void Remember(const QString& folder);

  QString lastFolder_;
};

}  // namespace kavrel
