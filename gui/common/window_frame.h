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

// The frame around `window`: its own while it is framed; else the one it had when last
// shown (CentreOver remembers it); else the one around `framed`.
QMargins ExpectedFrameMargins(const QWidget& window, const QWidget& framed);

// The outer size `window` has, or will have once framed: its size and the expected frame.
QSize ExpectedOuterSize(const QWidget& window, const QWidget& framed);

// Places `window`, about to be shown, centred over `over` by its expected outer size, and
// wholly on the available area of the screen `over` stands on (moved in as little as it
// takes where `over` stands near an edge or off the screen). A
// window manager may frame it otherwise than `over` (a dialog of fixed size gets no grip at
// its bottom, say): once it has been framed, within the next second, it is centred again
// on the frame it really has, unless it stands so already, and that frame is the one
// expected the next time.
void CentreOver(QWidget& window, const QWidget& over);

}  // namespace kavrel
