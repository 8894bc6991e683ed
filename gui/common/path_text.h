// File names travel through the engine as the host's bytes and reach the user as Qt texts;
// these two conversions are the only place where one becomes the other.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace kavrel {

inline QString PathText(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

inline std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kavrel
