// The file dialog of one call of the program's dialogs, titled `title`, opening in `folder`
// and standing above `owner` while it runs.
//
// Elsewhere than on Windows a FileDialog is made for the call and destroyed after it. On
// Windows the dialog is a plain QFileDialog, which shows the Windows file dialog (Qt's own
// where the platform has none, as the offscreen one of the tests). Qt's file dialog stores
// where it was and how it looked when it is destroyed, whatever the program wishes: on Windows
// in the registry (the FileDialog key under QtProject's OrganizationDefaults in
// HKEY_CURRENT_USER), and kavrel95 writes nothing there. So on Windows each kind of dialog is
// made once, lent to its owner while it runs, and never destroyed: the program's end takes its
// window away, never the object, so nothing is stored.
#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>

class QWidget;

namespace kavrel {

enum class DialogKind { kOpenFiles, kFolder, kSaveFile };

class DialogForCall {
 public:
  DialogForCall(DialogKind kind, QWidget* owner, const QString& title, const QString& folder);
  ~DialogForCall();
  DialogForCall(const DialogForCall&) = delete;
  DialogForCall& operator=(const DialogForCall&) = delete;

  QFileDialog& operator*() const { return *dialog_; }
  QFileDialog* operator->() const { return dialog_; }

 private:
  QFileDialog* dialog_ = nullptr;
  std::unique_ptr<QFileDialog> made_;  // the dialog made for this call; none on Windows
};

}  // namespace kavrel
