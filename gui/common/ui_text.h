// The program's own texts as Qt strings, by one rule: every caption, message, title and name
// the windows show is written in the source, which is UTF-8, and read as UTF-8 (the texts
// are plain ASCII today). Texts built of them and of numbers (a summary line) follow the
// same rule. Literals written in place (QStringLiteral) are UTF-8 as well.
//
// File names are no texts of the program: they travel as the host's bytes and become Qt
// strings through path_text.h only. A file's own text follows its format (the help file is
// UTF-8 too).
#pragma once

#include <QString>

#include <string_view>

namespace kavrel {

inline QString UiText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kavrel
