// One QFileDialog of each kind, kept for the program's life.
#include "gui/standard_dialogs/file_dialog_for_call.h"

namespace kavrel {

DialogForCall::DialogForCall(DialogKind kind, QWidget* owner, const QString& title,
                             const QString& folder) {
  static QFileDialog* kept[3] = {};
  QFileDialog*& dialog = kept[static_cast<int>(kind)];
  if (dialog == nullptr) dialog = new QFileDialog;
  dialog_ = dialog;
  dialog_->setParent(owner, dialog_->windowFlags());
  dialog_->setWindowTitle(title);
  dialog_->setDirectory(folder);
  dialog_->selectFile(QString());
}

DialogForCall::~DialogForCall() {
  // Kept for the next call, owned by no window that could destroy it.
  dialog_->setParent(nullptr, dialog_->windowFlags());
}

}  // namespace kavrel
