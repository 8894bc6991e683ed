// The preview's drag steps as Windows reports them.
#include "gui/preview/preview_window.h"

#include "platform/win32/windows_header.h"

#include <QByteArray>
#include <QRect>

#include <cmath>

namespace kavrel {

namespace {

// Windows counts in the screen's own pixels, Qt's windows in pixels of 96 dpi.
QPoint Logical(LONG x, LONG y, qreal ratio) { return QPoint(qRound(x / ratio), qRound(y / ratio)); }
LONG Native(int coordinate, qreal ratio) {
  return static_cast<LONG>(std::lround(coordinate * ratio));
}

}  // namespace

bool TPreviewForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const auto* msg = static_cast<const MSG*>(message);
  if (eventType != "windows_generic_MSG" || msg->message != WM_MOVING ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return QWidget::nativeEvent(eventType, message, result);
  }
  // Windows proposes the window's whole rectangle, borders it may draw invisible (Windows 10)
  // included; the snapping works on the frame Qt gives the windows, the one the main window's
  // edges are told by. The two stand apart by as much as they do now.
  RECT current{};
  ::GetWindowRect(msg->hwnd, &current);
  const qreal ratio = devicePixelRatioF();
  const QPoint apart = Logical(current.left, current.top, ratio) - frameGeometry().topLeft();
  auto* proposed = reinterpret_cast<RECT*>(msg->lParam);
  const QSize size = frameGeometry().size();
  const QRect snapped =
      SnapDragStep(QRect(Logical(proposed->left, proposed->top, ratio) - apart, size));
  // The proposed rectangle moves as a whole to where the snapping puts it; its size stays.
  const LONG width = proposed->right - proposed->left;
  const LONG height = proposed->bottom - proposed->top;
  proposed->left = Native(snapped.left() + apart.x(), ratio);
  proposed->top = Native(snapped.top() + apart.y(), ratio);
  proposed->right = proposed->left + width;
  proposed->bottom = proposed->top + height;
  *result = TRUE;
  return true;
}

}  // namespace kavrel
