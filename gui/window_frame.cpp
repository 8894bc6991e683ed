/*
 * Works out a window's outer size by growing its inner size by its own frame margins, or by its
 * companion's while its own are all zero.
 */
#include "gui/window_frame.h"

#include <QWidget>
#include <QWindow>

namespace kavrel {

namespace {

QMargins OwnFrame(const QWidget& window) {
  // Null until the native window has been created.
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

}  // namespace

QMargins ExpectedFrameMargins(const QWidget& window, const QWidget& framed) {
  const QMargins own = OwnFrame(window);
  return own.isNull() ? OwnFrame(framed) : own;
}

QSize ExpectedOuterSize(const QWidget& window, const QWidget& framed) {
  return window.size().grownBy(ExpectedFrameMargins(window, framed));
}

}  // namespace kavrel
