// The about box's caption: without buttons, as designed. Windows draws it so, and OK or Esc
// close the box. X11 window managers give a caption without a close box the minimise and
// maximise buttons instead, so there it keeps its close box, which presses OK as Esc does.
#pragma once

#include <Qt>

namespace kavrel {

Qt::WindowFlags AboutBoxFlags();

}  // namespace kavrel
