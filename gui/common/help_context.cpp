/*
 * Stores help numbers as dynamic properties and finds one by walking up the parents.
 */
#include "gui/common/help_context.h"

#include <QVariant>
#include <QWidget>

namespace kavrel {

void SetHelpContext(QWidget* control, int context) {
  control->setProperty(kHelpContextProperty, context);
}

int HelpContextOf(const QWidget* control) {
  for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant context = widget->property(kHelpContextProperty);
    // Zero counts as no number, so the search goes on to the parent.
    if (context.isValid() && context.toInt() != 0) return context.toInt();
    // The window itself has been asked by now; its owner is not.
    if (widget->isWindow()) break;
  }
  return 0;
}

}  // namespace kavrel
