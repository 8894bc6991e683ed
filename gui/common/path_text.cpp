// File names as the file system's bytes, in the locale's encoding.
#include "gui/common/path_text.h"

#include <QByteArray>
#include <QFile>

namespace kavrel {

QString PathText(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kavrel
