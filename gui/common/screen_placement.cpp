/*
 * Computes window positions from rectangles alone, without asking any screen or widget.
 */
#include "gui/common/screen_placement.h"

#include <algorithm>

namespace kavrel {

QPoint CentredTopLeft(const QRect& screen, QSize outer) {
  // Width 400 on a screen 1920 wide from 0 gives x = 760.
  return QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                screen.top() + (screen.height() - outer.height()) / 2);
}

QPoint KeptInside(QPoint topLeft, QSize outer, const QRect& area) {
  if (area.isEmpty()) return topLeft;
  // The max keeps clamp's upper bound from falling below its lower one: width 1000 in an area of
  // 800 from 0 gives 0, not -200.
  const int x = std::clamp(topLeft.x(), area.left(),
                           std::max(area.left(), area.left() + area.width() - outer.width()));
  const int y = std::clamp(topLeft.y(), area.top(),
                           std::max(area.top(), area.top() + area.height() - outer.height()));
  return {x, y};
}

}  // namespace kavrel
