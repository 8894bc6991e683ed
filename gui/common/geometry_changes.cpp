#include "gui/common/geometry_changes.h"

#include <utility>

namespace kavrel {

void GeometryChanges::Moved(QPoint offset) {
  step_.moved = true;
  step_.offset += offset;
  Later();
}

void GeometryChanges::Resized(QSize oldSize, QSize newSize) {
  step_.resized = true;
  if (oldSize.isValid() && newSize.isValid()) step_.sizeChange += newSize - oldSize;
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

namespace {

// Whether a move of `offset` along one axis, after a resize that changed the size by `grown`
// and moved the window by `moved` along it, brings the window's far edge on that axis back to
// where it stood before the resize: the rest of a resize by the near edge.
bool RestOfResize(int offset, int moved, int grown) {
  if (offset == 0) return true;
  if (grown == 0 || (grown > 0) != (moved < 0)) return false;
  return moved + offset == -grown;
}

}  // namespace

bool GeometryChanges::CompletesLastResize(const Step& step) const {
  if (!lastResize_ || !step.MovedOnly() || step.offset.isNull()) return false;
  const Step& resize = *lastResize_;
  return RestOfResize(step.offset.x(), resize.offset.x(), resize.sizeChange.width()) &&
         RestOfResize(step.offset.y(), resize.offset.y(), resize.sizeChange.height());
}

void GeometryChanges::Settle() {
  Step step = std::exchange(step_, {});
  pending_ = false;
  if (CompletesLastResize(step)) {
    step.resized = true;
    lastResize_->offset += step.offset;
  } else if (step.resized && !step.stateChanged && !step.offset.isNull() &&
             !step.sizeChange.isNull()) {
    lastResize_ = step;
  } else {
    lastResize_.reset();
  }
  if (settled_) settled_(step);
}

}  // namespace kavrel
