#include "gui/processing/log_file.h"

#include <QFile>

namespace kavrel {

LogSaveResult SaveLogFile(const QString& path, std::string_view bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {false, file.errorString()};
  const auto size = static_cast<qint64>(bytes.size());
  // A write that stores less than it was given, a flush or a close that fails: all of them
  // mean the file does not hold the log.
  if (file.write(bytes.data(), size) != size || !file.flush()) {
    return {false, file.errorString()};
  }
  file.close();
  if (file.error() != QFileDevice::NoError) return {false, file.errorString()};
  return {true, {}};
}

}  // namespace kavrel
