/*
 * Stores the title and help file name as dynamic properties on the application object and reads
 * them back from there.
 */
#include "gui/common/application_identity.h"

#include <QCoreApplication>
#include <QVariant>

#include "engine/product.h"
#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

// Without an application object, or before the property is set, the result is an empty string, so
// callers need no check of their own.
QString ApplicationProperty(const char* name) {
  const QCoreApplication* application = QCoreApplication::instance();
  return application ? application->property(name).toString() : QString();
}

}  // namespace

void SetApplicationIdentity(QCoreApplication& application) {
  QCoreApplication::setApplicationName(QStringLiteral("kavrel95"));
  application.setProperty(kApplicationTitleProperty, UiText(product::kDesktopTitle));
  application.setProperty(kHelpFileProperty, UiText(kHelpFile));
}

QString ApplicationTitle() { return ApplicationProperty(kApplicationTitleProperty); }

QString ApplicationHelpFile() { return ApplicationProperty(kHelpFileProperty); }

}  // namespace kavrel
