// Where the engine's texts go. The console programs print them on standard output; the
// desktop program appends them to its processing log; tests record them.
#pragma once

#include <string_view>

#include "platform/io_result.h"

namespace kavrel {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // Appends text to the current line.
  virtual void Write(std::string_view text) = 0;
  // Appends text and ends the line.
  virtual void WriteLn(std::string_view text) = 0;
  // A failed file step, reported by the console editions only: completes the current line
  // with the numbered error text. A code of 0 reports nothing.
  virtual void ShowIOError(IoResult code) = 0;
};

}  // namespace kavrel
