/*
 * Computes positions and sizes for windows from plain numbers, without touching a widget.
 */
#include "gui/main_layout.h"

namespace kavrel {

WindowLayout LayOutWindow(QSize outer) {
  const int w = outer.width();
  const int h = outer.height();
  WindowLayout layout;
  // Only the input area grows with the height; the tops below keep their distance from the lower
  // edge. An outer size of 600 x 500 gives an input of 576 x 261 and an output top of 276.
  layout.input = QSize(w - 24, h - 239);
  layout.outputWidth = w - 24;
  layout.outputTop = h - 224;
  layout.settingsWidth = w - 24;
  layout.settingsTop = h - 168;
  layout.bottomButtonsTop = h - 72;
  layout.productLabel = QPoint(w - 148, h - 77);
  layout.statusBarTop = h - 46;
  layout.statusBarWidth = w - 8;
  return layout;
}

InputGroupLayout LayOutInputGroup(QSize group) {
  const int w = group.width();
  const int h = group.height();
  InputGroupLayout layout;
  // A group of 576 x 261 gives a list of 456 x 204.
  layout.inputList = QSize(w - 120, h - 57);
  layout.buttonsLeft = w - 90;
  layout.iconsTop = h - 37;
  layout.firstInfoRowTop = h - 35;
  layout.secondInfoRowTop = h - 19;
  return layout;
}

QPoint CentredTopLeft(const QRect& screen, QSize outer) {
  // The screen's own left and top are added because a screen need not start at 0, 0.
  return QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                screen.top() + (screen.height() - outer.height()) / 2);
}

QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo) {
  return preview + (mainTo - mainFrom);
}

QPoint DockedPreviewPosition(const QRect& mainFrame) {
  // QRect::right() is one less than left plus width, so using it would overlap the frame by a
  // pixel.
  return QPoint(mainFrame.left() + mainFrame.width(), mainFrame.top());
}

}  // namespace kavrel
