#include "gui/preview/preview_snap.h"

namespace kavrel {

namespace {

// An edge snaps when it lies less than this many pixels from its target, on either side.
constexpr int kSnapDistance = 5;

bool InRange(int edge, int target) {
  return target - kSnapDistance < edge && edge < target + kSnapDistance;
}

// Edges as the window system gives them: right and bottom lie just past the last pixel.
struct Edges {
  int left, top, right, bottom;
  explicit Edges(const QRect& rect)
      : left(rect.x()),
        top(rect.y()),
        right(rect.x() + rect.width()),
        bottom(rect.y() + rect.height()) {}
};

}  // namespace

SnapResult SnapPreview(QRect proposed, QRect screen, std::optional<QRect> mainWindow) {
  SnapResult result{proposed, false};
  QRect& window = result.window;
  const int width = window.width();
  const int height = window.height();

  const Edges screenEdges(screen);
  if (InRange(window.left(), screenEdges.left)) window.moveLeft(screenEdges.left);
  if (InRange(window.top(), screenEdges.top)) window.moveTop(screenEdges.top);
  if (InRange(window.left() + width, screenEdges.right)) window.moveLeft(screenEdges.right - width);
  if (InRange(window.top() + height, screenEdges.bottom))
    window.moveTop(screenEdges.bottom - height);
  if (!mainWindow) return result;

  const Edges mainEdges(*mainWindow);
  // Beside the main window's right side: the vertical overlap must be a true one.
  if (mainEdges.top < window.top() + height && window.top() < mainEdges.bottom &&
      InRange(window.left(), mainEdges.right)) {
    window.moveLeft(mainEdges.right);
    result.docked = true;
  }
  // Beside its left side, above it and below it: edges that meet exactly count as overlap.
  if (mainEdges.top <= window.top() + height && window.top() <= mainEdges.bottom &&
      InRange(window.left() + width, mainEdges.left)) {
    window.moveLeft(mainEdges.left - width);
    result.docked = true;
  }
  if (mainEdges.left <= window.left() + width && window.left() <= mainEdges.right &&
      InRange(window.top() + height, mainEdges.top)) {
    window.moveTop(mainEdges.top - height);
    result.docked = true;
  }
  if (mainEdges.left <= window.left() + width && window.left() <= mainEdges.right &&
      InRange(window.top(), mainEdges.bottom)) {
    window.moveTop(mainEdges.bottom);
    result.docked = true;
  }
  return result;
}

}  // namespace kavrel
