/*
 * Passes each text to standard output in a single write, line end included.
 */
#include "console/console_reporter.h"

#include <string>

#include "console/show_io_error.h"

namespace kavrel {

void ConsoleReporter::Write(std::string_view text) {
  if (!text.empty()) out_.Write(text);
}

void ConsoleReporter::WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  out_.Write(line);
}

// The qualified name reaches the free function, which this member would otherwise hide.
void ConsoleReporter::ShowIOError(IoResult code) { kavrel::ShowIOError(*this, code); }

}  // namespace kavrel
