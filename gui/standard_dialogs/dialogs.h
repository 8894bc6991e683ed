// The standard dialogs the main window asks the user through. The program uses the Qt
// dialogs (QtDialogs); a test puts its own answers in their place. Paths come back spelt as
// the system spells them (backslashes between the folders on Windows).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QUrl;
class QWidget;

namespace kavrel {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  Dialogs() = default;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // An open-file dialog for several existing files. `filter` has the form
  // "description|pattern;pattern...". The full paths of the chosen files in the dialog's
  // order, or nothing when the user cancelled.
  virtual std::optional<QStringList> ChooseFiles(QWidget* owner, const QString& title,
                                                 const QString& filter) = 0;
  // A folder browser for existing file-system folders; nothing when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& caption) = 0;
  // A save-file dialog proposing `proposedName` (a bare name in the folder last used). It
  // adds no extension and does not ask before an existing file is replaced. The chosen
  // path, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title,
                                                const QString& filter,
                                                const QString& proposedName) = 0;
  // A blocking message box with an OK button and the stop icon.
  virtual void ShowStopMessage(QWidget* owner, const QString& title, const QString& text) = 0;
  // Hands `document` (a web address, or "mailto:" and an address) to the desktop, which
  // opens it in the user's browser or mail program. Whether that worked is not looked at.
  virtual void ShellOpen(QWidget* owner, const QUrl& document) = 0;
};

}  // namespace kavrel
