// Making the controls of Kavrel's windows. Every control carries its name as its object
// name, so that tests, help and the windows themselves find it by that name.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include "gui/common/ui_text.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kavrel {

template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(UiText(name));
  return control;
}

// A push button at `geometry` with its help context number. Enter presses the button that
// has the focus, as it always has on these windows.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                        const QRect& geometry, int helpContext);

// A label whose top-left corner stands at `position`, as wide as its caption.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position);

// An empty label for a value, `width` pixels wide and one line high: a longer value is cut
// there instead of running over the next control.
QLabel* MakeValueLabel(QWidget* parent, const char* name, QPoint position, int width);

// Ties a caption ("File Name:") to the value label it describes. Screen readers learn that
// the caption labels the value, and hear the value under its caption: the value's accessible
// name is the caption followed by the value ("File Name: photo.jpg"), the caption alone
// while there is no value.
void TieCaption(QLabel* caption, QLabel* value);

// Shows `text` in a value label, and its caption with it to screen readers.
void SetValueText(QLabel* value, const QString& text);

// Shows a name in a value label, within its width: a name too long for it loses characters
// in its middle, marked by "…", so that its start and its extension stay in sight; the whole
// name is the label's tooltip and what screen readers hear under its caption.
void SetElidedValueText(QLabel* value, const QString& name);

}  // namespace kavrel
