// Minimising the whole program at once: every visible window goes down together, and
// restoring any one of them (from the taskbar) brings the others back with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kavrel {

class ProgramMinimizer final : public QObject {
 public:
  explicit ProgramMinimizer(QObject* parent = nullptr) : QObject(parent) {}

  // Minimises every visible window of the program.
  void MinimizeAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RestoreAll();

  std::vector<QPointer<QWidget>> minimized_;
};

}  // namespace kavrel
