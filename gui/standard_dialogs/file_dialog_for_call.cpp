// A FileDialog for each call.
#include "gui/standard_dialogs/file_dialog_for_call.h"

#include "gui/standard_dialogs/file_dialog.h"

namespace kavrel {

DialogForCall::DialogForCall(DialogKind /*kind*/, QWidget* owner, const QString& title,
                             const QString& folder)
    : made_(std::make_unique<FileDialog>(owner, title, folder)) {
  dialog_ = made_.get();
}

DialogForCall::~DialogForCall() = default;

}  // namespace kavrel
