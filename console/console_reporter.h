// The engine's and the driver's texts on standard output: every line ends in CR LF, and
// every piece is written at once, so a partial line shows while its step runs.
#pragma once

#include "engine/reporter.h"
#include "platform/standard_output.h"

namespace kavrel {

class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(StandardOutput& out) : out_(out) {}
  void Write(std::string_view text) override;
  void WriteLn(std::string_view text) override;
  void ShowIOError(IoResult code) override;

 private:
  StandardOutput& out_;
};

}  // namespace kavrel
