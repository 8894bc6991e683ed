// What the window system changed about a window, told as one step.
//
// A window system reports a window's new place, its new size and its new state one after
// the other. A move on its own is the user moving the window; a move that comes with a new
// size is a resize by the left or top edge, and one that comes with a new state a maximise
// or a restore. The reports are collected here and handed over together once the event
// loop comes back, when all of one step have arrived.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

namespace kavrel {

class GeometryChanges final : public QObject {
 public:
  struct Step {
    bool moved = false;
    bool resized = false;
    bool stateChanged = false;
    QPoint offset;  // the sum of the moves reported with a distance
    // The user moved the window, and did nothing else to it.
    bool MovedOnly() const { return moved && !resized && !stateChanged; }
  };

  // `settled` gets every step, on the window's thread.
  GeometryChanges(QObject* window, std::function<void(const Step&)> settled)
      : QObject(window), settled_(std::move(settled)) {}

  // A move; `offset` is the distance to count (none: counted as moved, by nothing).
  void Moved(QPoint offset = {});
  void Resized();
  void StateChanged();

 private:
  void Later();
  void Settle();

  std::function<void(const Step&)> settled_;
  Step step_;
  bool pending_ = false;
};

}  // namespace kavrel
