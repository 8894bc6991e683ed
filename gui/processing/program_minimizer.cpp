/*
 * Minimises the program's visible windows as a group and watches each one, so that the first to
 * leave the minimised state restores the rest.
 */
#include "gui/processing/program_minimizer.h"

#include <QApplication>
#include <QEvent>

#include <utility>

namespace kavrel {

namespace {

// The program's own windows: main window, dialogs, tool windows; not menus or tooltips.
bool IsProgramWindow(const QWidget& widget) {
  if (!widget.isWindow() || !widget.isVisible()) return false;
  switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ProgramMinimizer::MinimizeAll() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Windows that are already minimised are not recorded, so a later restore leaves them down.
    if (!IsProgramWindow(*window) || window->isMinimized()) continue;
    minimized_.emplace_back(window);
    window->installEventFilter(this);
    window->showMinimized();
  }
}

bool ProgramMinimizer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const auto* window = qobject_cast<QWidget*>(watched);
    // The change made by showMinimized passes here too, but the window is then minimised, so
    // nothing is restored.
    if (window && !window->isMinimized()) RestoreAll();
  }
  return QObject::eventFilter(watched, event);
}

void ProgramMinimizer::RestoreAll() {
  // Taken first: restoring the others changes their state too.
  const std::vector<QPointer<QWidget>> windows = std::exchange(minimized_, {});
  for (const QPointer<QWidget>& window : windows) {
    // The QPointer is null if the window was destroyed while minimised.
    if (!window) continue;
    window->removeEventFilter(this);
    if (window->isMinimized()) {
      // Clears just the minimised bit, so a maximised window comes back maximised.
      window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->show();
    }
  }
}

}  // namespace kavrel
