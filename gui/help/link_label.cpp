/*
 * Draws a label as a link and turns mouse events into signals. Its colour changes only through
 * SetHot, which the owner calls, for instance in answer to PointerMoved.
 */
#include "gui/help/link_label.h"

#include <QMouseEvent>

namespace kavrel {

namespace {

constexpr QColor kLinkColour{0, 0, 255};
constexpr QColor kHotColour{255, 0, 0};

}  // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setCursor(Qt::PointingHandCursor);
  // Without tracking, moves would arrive only while a button is held down.
  setMouseTracking(true);
  SetHot(false);
}

void TLinkLabel::SetHot(bool hot) {
  hot_ = hot;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, hot ? kHotColour : kLinkColour);
  setPalette(colours);
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit PointerMoved();
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Dragging off the label before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
}

}  // namespace kavrel
