// A fixed dialog's caption without buttons.
#include "gui/help/about_box_flags.h"

namespace kavrel {

Qt::WindowFlags AboutBoxFlags() {
  return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
         Qt::WindowTitleHint;
}

}  // namespace kavrel
