#include "gui/common/application_identity.h"

#include <QCoreApplication>
#include <QVariant>

#include "engine/product.h"

namespace kavrel {

namespace {

QString ApplicationProperty(const char* name) {
  const QCoreApplication* application = QCoreApplication::instance();
  return application ? application->property(name).toString() : QString();
}

}  // namespace

void SetApplicationIdentity(QCoreApplication& application) {
  QCoreApplication::setApplicationName(QStringLiteral("kavrel95"));
  application.setProperty(
      kApplicationTitleProperty,
      QString::fromLatin1(product::kDesktopTitle.data(),
                          static_cast<qsizetype>(product::kDesktopTitle.size())));
  application.setProperty(kHelpFileProperty, QString::fromLatin1(kHelpFile));
}

QString ApplicationTitle() { return ApplicationProperty(kApplicationTitleProperty); }

QString ApplicationHelpFile() { return ApplicationProperty(kHelpFileProperty); }

}  // namespace kavrel
