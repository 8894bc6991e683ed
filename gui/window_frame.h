// The frame a window manager draws around kavrel95's windows, known before a window has one.
//
// A window is placed by its outer corner, frame included, but the frame is drawn only after
// the window is on the screen. A window that has not been framed yet is expected to get the
// frame its framed companion has, since a window manager draws the program's windows alike;
// without a window manager there is no frame at all.
#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

namespace kavrel {

// The frame around `window`: its own once it has been framed, else the one around `framed`.
QMargins ExpectedFrameMargins(const QWidget& window, const QWidget& framed);

// The outer size `window` has, or will have once framed: its size and the expected frame.
QSize ExpectedOuterSize(const QWidget& window, const QWidget& framed);

}  // namespace kavrel
