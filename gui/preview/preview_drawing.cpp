/*
 * Size arithmetic that picks own size or stretching and centres the picture.
 */
#include "gui/preview/preview_drawing.h"

namespace kavrel {

QSize PreviewDisplayArea(QSize client) {
  return QSize(client.width(), client.height() - kPreviewStatusBarHeight);
}

bool DrawnAtOwnSize(QSize picture, QSize client) {
  const QSize area = PreviewDisplayArea(client);
  return picture.width() < client.width() && picture.height() < area.height();
}

QRect OwnSizeRect(QSize picture, QSize area) {
  // A picture 300 wide in an area 200 wide starts at x = -50, losing 50 pixels each side.
  return QRect(QPoint((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2),
               picture);
}

}  // namespace kavrel
