// Where the preview window goes while the user drags it: it snaps to the screen's edges and
// to the main window's edges when it comes within 4 pixels of one.
#pragma once

#include <QRect>

#include <optional>

namespace kavrel {

struct SnapResult {
  QRect window;         // the preview's outer rectangle after the step, its size unchanged
  bool docked = false;  // it now sits against one of the main window's sides
};

// One step of a drag. `proposed` is where the window system would put the preview's outer
// rectangle, `screen` the primary screen's full rectangle (not its work area), `mainWindow`
// the main window's outer rectangle (none: only the screen's edges count). The rules run in
// order, each on the rectangle the ones before it left:
//   the screen's left, top, right and bottom edges;
//   the main window's right side (the two must overlap vertically, strictly), its left side,
//   its top and its bottom (an overlap there may be an edge shared exactly).
// Each rule that snaps moves the whole rectangle; one that snaps to the main window docks it.
SnapResult SnapPreview(QRect proposed, QRect screen, std::optional<QRect> mainWindow);

}  // namespace kavrel
