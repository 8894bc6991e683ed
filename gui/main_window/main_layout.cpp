/*
 * Turns a window size into control positions by adding the growth beyond the design size to the
 * designed geometry; LayOutInputGroup works from the size the input group was given by
 * LayOutWindow.
 */
#include "gui/main_window/main_layout.h"

namespace kavrel {

WindowLayout LayOutWindow(QSize outer) {
  namespace design = main_design;
  const QSize grown = outer - kDesignOuterSize;
  const int w = grown.width();
  const int h = grown.height();
  WindowLayout layout;
  // The input group alone takes up the extra height, so everything below it moves down by h: at
  // 612 x 492 the group is 588 x 253 and outputTop is 268.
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
  // The name and date captions and their values share one designed top, so one number serves the
  // whole row.
  layout.firstInfoRowTop = design::kFileNameCaptionPosition.y() + h;
  layout.secondInfoRowTop = design::kFileSizeCaptionPosition.y() + h;
  return layout;
}

}  // namespace kavrel
