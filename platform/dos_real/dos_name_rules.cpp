/*
 * Both tests read only the text of a path: they cut it to its last component, then to the base
 * before the first dot.
 */
#include "platform/dos_real/dos_name_rules.h"

#include <array>

namespace kavrel {

namespace {

std::string_view LastPart(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  // A path ending in a separator gives an empty name, which neither test accepts.
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool MayBeInventedAlias(std::string_view path) {
  const std::string_view name = LastPart(path);
  const std::string_view base = name.substr(0, name.find('.'));
  // The last '~' decides: "A~B~12" passes because only "12" follows it, while "A~1B" fails on the
  // 'B'.
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 == base.size()) return false;
  for (std::size_t i = tilde + 1; i < base.size(); ++i) {
    if (base[i] < '0' || base[i] > '9') return false;
  }
  return true;
}

bool IsDeviceName(std::string_view path) {
  static constexpr std::array<std::string_view, 12> kDevices = {
      "CON", "NUL", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  const std::string_view name = LastPart(path);
  // Cutting at the first dot makes "nul.tar.gz" match NUL; without a dot, npos keeps the whole
  // name.
  const std::string_view base = name.substr(0, name.find('.'));
  for (std::string_view device : kDevices) {
    if (SameLetters(base, device)) return true;
  }
  return false;
}

}  // namespace kavrel
