// Where a window stands on a screen, as plain arithmetic: centred on an area, and kept
// wholly inside one. Every window of the program places itself by these rules.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kavrel {

// The top-left corner that centres a window of outer size `outer` on `screen`.
QPoint CentredTopLeft(const QRect& screen, QSize outer);

// The top-left corner nearest to `topLeft` at which a window of outer size `outer` lies
// wholly inside `area` (a screen's available area); its top-left corner in `area` where it
// is larger, so its caption stays in reach. An empty area changes nothing.
QPoint KeptInside(QPoint topLeft, QSize outer, const QRect& area);

}  // namespace kavrel
