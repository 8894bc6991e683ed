/*
 * Looks a result code up in a fixed table of console texts and writes number and text to the
 * Reporter as one line, the number part first.
 */
#include "console/show_io_error.h"

#include <string>

#include "platform/io_result_texts.h"

namespace kavrel {

namespace {

constexpr auto kConsoleTexts = TextColumn<&IoResultTexts::consoleText>();

}  // namespace

std::string_view IoErrorText(IoResult code) {
  const char* text = TextFor(kConsoleTexts, code);
  return text != nullptr ? text : "Unknown Error.";
}

void ShowIOError(Reporter& out, IoResult code) {
  if (code == io::kOk) return;
  out.Write("Error #" + std::to_string(code) + ": ");
  out.WriteLn(IoErrorText(code));
}

}  // namespace kavrel
