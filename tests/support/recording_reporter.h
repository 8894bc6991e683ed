// A reporter that keeps what the engine writes as one text, lines ended by CR LF, as the
// console shows it and the desktop program's log keeps it.
#pragma once

#include <string>

#include "console/show_io_error.h"
#include "engine/reporter.h"

namespace kavrel::testing {

class RecordingReporter final : public Reporter {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void WriteLn(std::string_view text) override {
    text_ += text;
    text_ += "\r\n";
  }
  void ShowIOError(IoResult code) override { kavrel::ShowIOError(*this, code); }

  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace kavrel::testing
