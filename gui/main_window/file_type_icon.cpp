/*
 * Tries the desktop theme's specific icon name for image/jpeg, then the generic one, and hands
 * back the caller's icon when neither is in the theme.
 */
#include "gui/main_window/file_type_icon.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace kavrel {

QIcon JpegFileTypeIcon(const QIcon& builtIn) {
  const QMimeType jpeg = QMimeDatabase().mimeTypeForName(QStringLiteral("image/jpeg"));
  if (jpeg.isValid()) {
    for (const QString& name : {jpeg.iconName(), jpeg.genericIconName()}) {
      if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
      return QIcon::fromTheme(name);
    }
  }
  return builtIn;
}

}  // namespace kavrel
