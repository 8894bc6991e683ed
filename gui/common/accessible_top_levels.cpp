/*
 * Answers Qt's requests for an accessible interface by the class name in the object's meta-object,
 * namespace included; a null answer leaves the object to Qt's other factories.
 */
#include "gui/common/accessible_top_levels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

namespace kavrel {

namespace {

QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("kavrel::TKavrel") &&
      className != QLatin1String("kavrel::TPreviewForm")) {
    return nullptr;
  }
  auto* window = qobject_cast<QWidget*>(object);
  // The cast fails for an object that is no widget, which then gets null too.
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

void InstallAccessibleWindows() { QAccessible::installFactory(WindowInterface); }

}  // namespace kavrel
