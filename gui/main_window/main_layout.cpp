#include "gui/main_window/main_layout.h"

#include <algorithm>

namespace kavrel {

WindowLayout LayOutWindow(QSize outer) {
  namespace design = main_design;
  const QSize grown = outer - kDesignOuterSize;
  const int w = grown.width();
  const int h = grown.height();
  WindowLayout layout;
  layout.input = design::kInputGeometry.size() + grown;
  layout.outputWidth = design::kOutputGeometry.width() + w;
  layout.outputTop = design::kOutputGeometry.top() + h;
  layout.settingsWidth = design::kSettingsGeometry.width() + w;
  layout.settingsTop = design::kSettingsGeometry.top() + h;
  layout.bottomButtonsTop = design::kStartGeometry.top() + h;
  layout.productLabel = design::kKavrelLabelGeometry.topLeft() + QPoint(w, h);
  layout.statusBarTop = design::kStatusBarGeometry.top() + h;
  layout.statusBarWidth = design::kStatusBarGeometry.width() + w;
  return layout;
}

InputGroupLayout LayOutInputGroup(QSize group) {
  namespace design = main_design;
  const QSize grown = group - design::kInputGeometry.size();
  const int w = grown.width();
  const int h = grown.height();
  InputGroupLayout layout;
  layout.inputList = design::kInputListGeometry.size() + grown;
  layout.buttonsLeft = design::kAddFilesGeometry.left() + w;
  layout.iconsTop = design::kJpgIconGeometry.top() + h;
  layout.firstInfoRowTop = design::kFileNameCaptionPosition.y() + h;
  layout.secondInfoRowTop = design::kFileSizeCaptionPosition.y() + h;
  return layout;
}

QPoint CentredTopLeft(const QRect& screen, QSize outer) {
  return QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                screen.top() + (screen.height() - outer.height()) / 2);
}

QPoint KeptInside(QPoint topLeft, QSize outer, const QRect& area) {
  if (area.isEmpty()) return topLeft;
  const int x = std::clamp(topLeft.x(), area.left(),
                           std::max(area.left(), area.left() + area.width() - outer.width()));
  const int y = std::clamp(topLeft.y(), area.top(),
                           std::max(area.top(), area.top() + area.height() - outer.height()));
  return {x, y};
}

QPoint FollowedPreviewPosition(QPoint preview, QPoint mainFrom, QPoint mainTo) {
  return preview + (mainTo - mainFrom);
}

PreviewPlace DockedPreviewPlace(const QRect& mainFrame, QSize preview, const QRect& screen) {
  const int right = mainFrame.left() + mainFrame.width();
  const int bottom = mainFrame.top() + mainFrame.height();
  const QPoint besideRight(right, mainFrame.top());
  if (screen.isEmpty()) return {besideRight, true};
  const QPoint sides[] = {
      besideRight,
      {mainFrame.left() - preview.width(), mainFrame.top()},
      {mainFrame.left(), bottom},
      {mainFrame.left(), mainFrame.top() - preview.height()},
  };
  for (const QPoint& side : sides) {
    if (screen.contains(QRect(side, preview))) return {side, true};
  }
  const int left =
      std::clamp(besideRight.x(), screen.left(),
                 std::max(screen.left(), screen.left() + screen.width() - preview.width()));
  const int top =
      std::clamp(besideRight.y(), screen.top(),
                 std::max(screen.top(), screen.top() + screen.height() - preview.height()));
  return {{left, top}, false};
}

}  // namespace kavrel
