// Keeps a modal box of the program in sight while the window it blocks is.
//
// A modal box (the about box, a message box, a file dialog) takes every click and key from
// the main window. Windows draws such boxes without a minimise button, and most X11 window
// managers heed the box's wish for none; some do not (openbox minimises it by its title bar
// all the same). A box minimised alone leaves a main window that ignores every click and key,
// and the program looks hung; the main window's own activation cannot bring the box back,
// since Qt hands the activation to the box, which is not on the screen. So whenever a window
// of the program changes state and the main window is shown, not minimised, a minimised
// modal box is restored, raised and given the keyboard. Minimising the program as a whole
// (the main window too) stays possible, and restoring the main window brings the box back.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kavrel {

class ModalWindowKeeper final : public QObject {
 public:
  // Watches every window of the application for as long as `mainWindow` lives.
  explicit ModalWindowKeeper(QWidget& mainWindow);
  ~ModalWindowKeeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepModalBoxInSight();

  QWidget& mainWindow_;
  bool checkPending_ = false;
};

}  // namespace kavrel
