// The preview's drag steps as Windows reports them.
#include "gui/preview/preview_window.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>

#include <QByteArray>
#include <QRect>

#include <cmath>

namespace kavrel {

namespace {

// Windows counts in the screen's own pixels, Qt's windows in pixels of 96 dpi.
QRect Logical(const RECT& native, qreal ratio) {
  return QRect(qRound(native.left / ratio), qRound(native.top / ratio),
               qRound((native.right - native.left) / ratio),
               qRound((native.bottom - native.top) / ratio));
}

}  // namespace

bool TPreviewForm::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const auto* msg = static_cast<const MSG*>(message);
  if (eventType != "windows_generic_MSG" || msg->message != WM_MOVING ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return QWidget::nativeEvent(eventType, message, result);
  }
  // The proposed rectangle moves as a whole to where the snapping puts it; its size stays.
  auto* proposed = reinterpret_cast<RECT*>(msg->lParam);
  const qreal ratio = devicePixelRatioF();
  const QRect snapped = SnapDragStep(Logical(*proposed, ratio));
  const LONG width = proposed->right - proposed->left;
  const LONG height = proposed->bottom - proposed->top;
  proposed->left = static_cast<LONG>(std::lround(snapped.left() * ratio));
  proposed->top = static_cast<LONG>(std::lround(snapped.top() * ratio));
  proposed->right = proposed->left + width;
  proposed->bottom = proposed->top + height;
  *result = TRUE;
  return true;
}

}  // namespace kavrel
