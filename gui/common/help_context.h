// Context help: the help context number each control carries, kept as a property so any
// window can ask for it.
#pragma once

class QObject;
class QWidget;

namespace kavrel {

// The property of a control that holds its help context number.
inline constexpr char kHelpContextProperty[] = "helpContext";

void SetHelpContext(QWidget* control, int context);

// The help context number of `control`, or of its nearest ancestor that has one; 0 when
// none has.
int HelpContextOf(const QWidget* control);

}  // namespace kavrel
