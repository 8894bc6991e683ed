/*
 * Filters the whole application's events for window state changes and answers them with one
 * deferred check, which restores a minimised modal box.
 */
#include "gui/common/modal_window_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kavrel {

ModalWindowKeeper::ModalWindowKeeper(QWidget& mainWindow)
    : QObject(&mainWindow), mainWindow_(mainWindow) {
  qApp->installEventFilter(this);
}

ModalWindowKeeper::~ModalWindowKeeper() { qApp->removeEventFilter(this); }

bool ModalWindowKeeper::eventFilter(QObject* watched, QEvent* event) {
  // While a check is pending, further changes add none.
  if (event->type() == QEvent::WindowStateChange && !checkPending_ && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow()) {
    // Once the window system is done with the change: a window manager minimises the
    // program's windows one by one.
    checkPending_ = true;
    QTimer::singleShot(0, this, &ModalWindowKeeper::KeepModalBoxInSight);
  }
  return QObject::eventFilter(watched, event);
}

void ModalWindowKeeper::KeepModalBoxInSight() {
  // Cleared first, so the state change that showNormal causes can queue another check; that one
  // finds the box restored and returns.
  checkPending_ = false;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == &mainWindow_ || !modal->isMinimized()) return;
  // Restoring the main window later is itself a state change and starts a new check.
  if (!mainWindow_.isVisible() || mainWindow_.isMinimized()) return;
  modal->showNormal();
  modal->raise();
  modal->activateWindow();
}

}  // namespace kavrel
