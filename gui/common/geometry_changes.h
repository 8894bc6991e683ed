// What the window system changed about a window, told as one step.
//
// A window system reports a window's new place, its new size and its new state one after
// the other. A move on its own is the user moving the window; a move that comes with a new
// size is a resize by the left or top edge, and one that comes with a new state a maximise
// or a restore. The reports are collected here and handed over together once the event
// loop comes back, when all of one step have arrived.
//
// On a busy machine the reports of one resize by the left or top edge can come apart: the
// window system tells the new size with part of the move, and the rest of the move once the
// event loop has come back. Such a move, which brings the edge opposite the one dragged back
// to where it stood before the resize, belongs to that resize, not to the user moving the
// window.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

namespace kavrel {

class GeometryChanges final : public QObject {
 public:
  struct Step {
    bool moved = false;
    bool resized = false;
    bool stateChanged = false;
    QPoint offset;           // the sum of the moves reported with a distance
    QSize sizeChange{0, 0};  // the sum of the resizes reported with their sizes
    // The user moved the window, and did nothing else to it.
    bool MovedOnly() const { return moved && !resized && !stateChanged; }
  };

  // `settled` gets every step, on the window's thread.
  GeometryChanges(QObject* window, std::function<void(const Step&)> settled)
      : QObject(window), settled_(std::move(settled)) {}

  // A move; `offset` is the distance to count (none: counted as moved, by nothing).
  void Moved(QPoint offset = {});
  // A resize from `oldSize` to `newSize` (none given: counted as resized, by nothing).
  void Resized(QSize oldSize = {}, QSize newSize = {});
  void StateChanged();

 private:
  void Later();
  void Settle();
  // Whether `step`, a move only, is the rest of the move of the last resize.
  bool CompletesLastResize(const Step& step) const;

  std::function<void(const Step&)> settled_;
  Step step_;
  bool pending_ = false;
  // The last step, when it was a resize that moved the window: how much it resized and moved.
  std::optional<Step> lastResize_;
};

}  // namespace kavrel
