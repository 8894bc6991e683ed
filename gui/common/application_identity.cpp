#include "gui/common/application_identity.h"

#include <QCoreApplication>
#include <QVariant>

namespace kavrel {

namespace {

QString ApplicationProperty(const char* name) {
  const QCoreApplication* application = QCoreApplication::instance();
  return application ? application->property(name).toString() : QString();
}

}  // namespace

QString ApplicationTitle() { return ApplicationProperty(kApplicationTitleProperty); }

QString ApplicationHelpFile() { return ApplicationProperty(kHelpFileProperty); }

}  // namespace kavrel
