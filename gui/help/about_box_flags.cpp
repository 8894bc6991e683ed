// A dialog's caption with its close box only.
#include "gui/help/about_box_flags.h"

namespace kavrel {

Qt::WindowFlags AboutBoxFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

}  // namespace kavrel
