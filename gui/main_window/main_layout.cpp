#include "gui/main_window/main_layout.h"

#include <algorithm>

namespace kavrel {

WindowLayout LayOutWindow(QSize outer) {
  const int w = outer.width();
  const int h = outer.height();
  WindowLayout layout;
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
  layout.inputList = QSize(w - 120, h - 57);
  layout.buttonsLeft = w - 90;
  layout.iconsTop = h - 37;
  layout.firstInfoRowTop = h - 35;
  layout.secondInfoRowTop = h - 19;
  return layout;
}

QPoint CentredTopLeft(const QRect& screen, QSize outer) {
  return QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                screen.top() + (screen.height() - outer.height()) / 2);
}

QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo) {
  return preview + (mainTo - mainFrom);
}

PreviewPlace DockedPreviewPlace(const QRect& mainFrame, QSize preview, const QRect& screen) {
  const int right = mainFrame.left() + mainFrame.width();
  const int bottom = mainFrame.top() + mainFrame.height();
  const QPoint besideRight(right, mainFrame.top());
  if (screen.isEmpty()) return {besideRight, true};
  const QPoint sides[] = {
      besideRight,
      {mainFrame.left() - preview.width(), mainFrame.top()},
      {mainFrame.left(), bottom},
      {mainFrame.left(), mainFrame.top() - preview.height()},
  };
  for (const QPoint& side : sides) {
    if (screen.contains(QRect(side, preview))) return {side, true};
  }
  const int left =
      std::clamp(besideRight.x(), screen.left(),
                 std::max(screen.left(), screen.left() + screen.width() - preview.width()));
  const int top =
      std::clamp(besideRight.y(), screen.top(),
                 std::max(screen.top(), screen.top() + screen.height() - preview.height()));
  return {{left, top}, false};
}

}  // namespace kavrel
