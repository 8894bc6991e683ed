/*
 * Keeps the source picture and, when stretched, a pixmap already scaled to the control, so
 * painting need not scale. SetPicture and resizeEvent both rebuild that pixmap through Stretch;
 * paintEvent and DrawnRect read the same state.
 */
#include "gui/preview/preview_image.h"

#include <QMouseEvent>
#include <QPainter>

#include "gui/preview/preview_drawing.h"

namespace kavrel {

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PreviewImage"));
}

void PreviewImage::SetPicture(QImage picture, bool stretched) {
  picture_ = std::move(picture);
  stretched_ = stretched;
  // Stretch reads both fields, so it runs after they are set.
  Stretch();
  update();
}

void PreviewImage::ClearPicture() { SetPicture(QImage(), false); }

QRect PreviewImage::DrawnRect() const {
  if (picture_.isNull()) return {};
  return stretched_ ? rect() : OwnSizeRect(picture_.size(), size());
}

qsizetype PreviewImage::HeldBytes() const {
  // Worked out from the pixels, as QPixmap has no sizeInBytes: 200 x 100 at depth 32 gives 80,000
  // bytes.
  const qsizetype copy = stretchedCopy_.isNull()
                             ? 0
                             : qsizetype{stretchedCopy_.width()} * stretchedCopy_.height() *
                                   (stretchedCopy_.depth() / 8);
  return picture_.sizeInBytes() + copy;
}

void PreviewImage::Stretch() {
  if (picture_.isNull() || !stretched_ || width() <= 0 || height() <= 0) {
    stretchedCopy_ = QPixmap();
    return;
  }
  // Area averaging when shrinking: a photo decoded a little larger than the control comes
  // out sharp and without moiré.
  stretchedCopy_ =
      QPixmap::fromImage(picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PreviewImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretched_) {
    painter.drawPixmap(0, 0, stretchedCopy_);
  } else {
    painter.drawImage(DrawnRect().topLeft(), picture_);
  }
}

void PreviewImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Scales again from picture_, not from the old copy, so repeated resizing does not add up
  // losses.
  Stretch();
}

void PreviewImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

}  // namespace kavrel
