// The fonts of Kavrel's windows.
//
// The windows are laid out in fixed pixels for an 8-point MS Sans Serif at 96 dpi. Windows
// has its outline successor, Microsoft Sans Serif. The closest fonts a Linux desktop has are
// the Arial/Helvetica-metric sans-serifs (Liberation Sans, Arimo, Nimbus Sans) at 10 pixels;
// DejaVu Sans Condensed fits at the same size and the wide DejaVu Sans, always there, at 9
// pixels. The first one installed is taken.
#pragma once

#include <QFont>

namespace kavrel {

// The font of every control.
QFont ControlFont();

// The product label's font: a Times-like serif, bold italic, 24 pixels high.
QFont ProductLabelFont();

}  // namespace kavrel
