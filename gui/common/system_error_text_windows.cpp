// The words Windows gives each code.
#include "gui/common/system_error_text.h"

#include "gui/common/ui_text.h"
#include "platform/io_result_texts.h"

namespace kavrel {

namespace {

// A code without words of its own: kUnknownCode and the number.
constexpr char kUnknownCode[] = "Error ";

constexpr auto kSystemWords = TextColumn<&IoResultTexts::systemWords>();

}  // namespace

QString SystemErrorText(IoResult code) {
  const char* words = TextFor(kSystemWords, code);
  if (words == nullptr) return UiText(kUnknownCode) + QString::number(code);
  return UiText(words);
}

}  // namespace kavrel
