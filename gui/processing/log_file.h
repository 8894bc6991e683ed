// Writing the processing log to a file.
#pragma once

#include <QString>

#include <string_view>

namespace kavrel {

struct LogSaveResult {
  bool saved = false;
  QString reason;  // the system's words for what went wrong; empty when saved
};

// Creates `path`, replacing a file of that name without asking, and writes `bytes` into it
// exactly as they are: no header, no change of character set or line ends. A failure leaves
// what was written so far.
LogSaveResult SaveLogFile(const QString& path, std::string_view bytes);

}  // namespace kavrel
