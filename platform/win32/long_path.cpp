/*
 * Picks a path's long form from its first units alone; forms already prefixed are tested first,
 * because "\\?\" and "\\.\" would otherwise pass for a network path and be prefixed twice.
 */
#include "platform/win32/long_path.h"

namespace kavrel::win32 {

namespace {

bool IsLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

}  // namespace

bool NeedsLongPathForm(std::u16string_view path) { return path.size() >= kLongPathLength; }

std::u16string LongPathForm(std::u16string_view full) {
  if (full.starts_with(u"\\\\?\\") || full.starts_with(u"\\\\.\\")) return std::u16string(full);
  // C:\...
  if (full.size() >= 3 && IsLetter(full[0]) && full[1] == u':' && full[2] == u'\\') {
    return u"\\\\?\\" + std::u16string(full);
  }
  // \\server\share\...
  if (full.size() > 2 && full.starts_with(u"\\\\") && full[2] != u'\\') {
    // The two leading backslashes go, since the prefix ends in its own: "\\server\share" gives
    // "\\?\UNC\server\share".
    return u"\\\\?\\UNC\\" + std::u16string(full.substr(2));
  }
  return std::u16string(full);
}

}  // namespace kavrel::win32
