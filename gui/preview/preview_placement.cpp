/*
 * Works out where the preview window goes relative to the main window, using only the rectangles
 * passed in; it moves no window itself. Docking tries ever less comfortable answers and returns
 * the first that works: a free side, then a shift of the main window that makes room for both,
 * then a spot overlapping it. Only that last step looks at the controls, scoring each candidate by
 * the coverage it causes.
 */
#include "gui/preview/preview_placement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/common/screen_placement.h"

namespace kavrel {

QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo) {
  return preview + (mainTo - mainFrom);
}

namespace {

// How much of the controls a window at `place` covers: how many it touches, then how much of
// their area.
struct Coverage {
  int controls = 0;
  std::int64_t area = 0;
  // The count outweighs the area: covering one control by 9000 pixels ranks below touching two by
  // 50.
  bool operator<(const Coverage& other) const {
    return controls != other.controls ? controls < other.controls : area < other.area;
  }
};

Coverage CoverageOf(const QRect& place, std::span<const QRect> controls) {
  Coverage covered;
  for (const QRect& control : controls) {
    const QRect shared = place.intersected(control);
    if (shared.isEmpty()) continue;
    covered.controls += 1;
    covered.area += std::int64_t{shared.width()} * shared.height();
  }
  return covered;
}

}  // namespace

PreviewPlace DockedPreviewPlace(const QRect& mainFrame, QSize preview, const QRect& screen,
                                std::span<const QRect> controls) {
  // QRect::right() would be one pixel less: left 100 and width 600 give 700 here, the first column
  // outside the frame.
  const int right = mainFrame.left() + mainFrame.width();
  const int bottom = mainFrame.top() + mainFrame.height();
  const QPoint besideRight(right, mainFrame.top());
  if (screen.isEmpty()) return {besideRight, true, {}};
  const QPoint sides[] = {
      besideRight,
      {mainFrame.left() - preview.width(), mainFrame.top()},
      {mainFrame.left(), bottom},
      {mainFrame.left(), mainFrame.top() - preview.height()},
  };
  // The order is the preference: right, left, below, above. The whole preview must fit.
  for (const QPoint& side : sides) {
    if (screen.contains(QRect(side, preview))) return {side, true, {}};
  }
  // The two side by side, or one above the other, with the main window moved onto the
  // screen as little as it takes.
  const QSize sideBySide(mainFrame.width() + preview.width(),
                         std::max(mainFrame.height(), preview.height()));
  const QSize stacked(std::max(mainFrame.width(), preview.width()),
                      mainFrame.height() + preview.height());
  for (const bool beside : {true, false}) {
    const QSize pair = beside ? sideBySide : stacked;
    if (pair.width() > screen.width() || pair.height() > screen.height()) continue;
    const QPoint pairAt = KeptInside(mainFrame.topLeft(), pair, screen);
    // The returned place holds only once the main window has moved by this offset. On a 1000x800
    // screen at the origin, a 600x500 main window at (200, 100) with a 300x400 preview shifts by
    // -100, putting the preview at x 700.
    const QPoint offset = pairAt - mainFrame.topLeft();
    const QRect moved = mainFrame.translated(offset);
    const QPoint place = beside ? QPoint(moved.left() + moved.width(), moved.top())
                                : QPoint(moved.left(), moved.top() + moved.height());
    return {place, true, offset};
  }
  // On the screen, where it covers the least of the main window's controls.
  std::vector<QPoint> candidates;
  for (const QPoint& side : sides) candidates.push_back(KeptInside(side, preview, screen));
  const int farLeft = screen.left() + screen.width() - preview.width();
  const int farTop = screen.top() + screen.height() - preview.height();
  for (const QPoint corner : {QPoint(farLeft, screen.top()), QPoint(screen.left(), screen.top()),
                              QPoint(farLeft, farTop), QPoint(screen.left(), farTop)}) {
    candidates.push_back(KeptInside(corner, preview, screen));
  }
  QPoint best = candidates.front();
  Coverage least = CoverageOf(QRect(best, preview), controls);
  for (const QPoint& candidate : candidates) {
    const Coverage covered = CoverageOf(QRect(candidate, preview), controls);
    // Strictly less, so a tie keeps the earlier candidate; without controls the right-hand side
    // wins.
    if (covered < least) {
      best = candidate;
      least = covered;
    }
  }
  return {best, false, {}};
}

}  // namespace kavrel
