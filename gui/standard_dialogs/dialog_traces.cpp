#include "gui/standard_dialogs/dialog_traces.h"

namespace kavrel {

// Qt keeps no trace of a file dialog outside Windows until the dialog writes its state, which
// the program's dialogs never let it do.
FileDialogTraces::FileDialogTraces() = default;
FileDialogTraces::~FileDialogTraces() = default;

}  // namespace kavrel
