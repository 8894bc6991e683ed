/*
 * Each report marks the shared step, and the first one queues a single Settle that passes it on.
 */
#include "gui/common/geometry_changes.h"

#include <utility>

namespace kavrel {

void GeometryChanges::Moved(QPoint offset) {
  step_.moved = true;
  step_.offset += offset;
  Later();
}

void GeometryChanges::Resized() {
  step_.resized = true;
  Later();
}

void GeometryChanges::StateChanged() {
  step_.stateChanged = true;
  Later();
}

void GeometryChanges::Later() {
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(this, &GeometryChanges::Settle, Qt::QueuedConnection);
}

void GeometryChanges::Settle() {
  // Emptied before the callback runs, so a report made from inside it starts a new step.
  const Step step = std::exchange(step_, {});
  pending_ = false;
  if (settled_) settled_(step);
}

}  // namespace kavrel
