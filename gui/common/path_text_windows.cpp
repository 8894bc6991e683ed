// File names as UTF-8, with the backslashes Windows spells folders with.
#include "gui/common/path_text.h"

#include <QByteArray>
#include <QDir>

namespace kavrel {

QString PathText(std::string_view path) {
  return QString::fromUtf8(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathBytes(const QString& path) {
  return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

}  // namespace kavrel
