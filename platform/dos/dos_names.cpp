#include "platform/dos/dos_names.h"

#include <algorithm>

namespace kavrel {

namespace {

constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";
constexpr std::size_t kAliasNameLength = 6;

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool AllDosNameCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsDosNameCharacter);
}

// The first `count` characters of `text` that may stand in a DOS name, upper-cased.
std::string ValidCharacters(std::string_view text, std::size_t count) {
  std::string kept;
  for (char c : text) {
    if (kept.size() == count) break;
    if (IsDosNameCharacter(c)) kept += UpperCase(c);
  }
  return kept;
}

}  // namespace

std::string DosUpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperCase);
  return upper;
}

bool IsDosNameCharacter(char c) {
  const char upper = UpperCase(c);
  if (upper >= 'A' && upper <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return kDosPunctuation.find(c) != std::string_view::npos;
}

std::optional<std::string> DosNameOf(std::string_view hostName) {
  const std::size_t dot = hostName.find('.');
  const std::string_view name = hostName.substr(0, dot);
  if (name.empty() || name.size() > kDosNameLength || !AllDosNameCharacters(name)) {
    return std::nullopt;
  }
  if (dot != std::string_view::npos) {
    // One dot at most, and an extension after it: "A." and "A.B.C" are no DOS names.
    const std::string_view extension = hostName.substr(dot + 1);
    if (extension.empty() || extension.size() > kDosExtensionLength ||
        !AllDosNameCharacters(extension)) {
      return std::nullopt;
    }
  }
  return DosUpperCase(hostName);
}

std::optional<std::string> DosAlias(std::string_view hostName, int number) {
  if (number < 1 || number > kDosAliasNumberMax) return std::nullopt;
  const std::size_t start = hostName.find_first_not_of('.');
  const std::string_view rest =
      start == std::string_view::npos ? std::string_view{} : hostName.substr(start);
  const std::size_t dot = rest.rfind('.');
  const std::string_view name = rest.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);

  const std::string tail = "~" + std::to_string(number);
  std::string alias =
      ValidCharacters(name, std::min(kAliasNameLength, kDosNameLength - tail.size())) + tail;
  if (const std::string shortExtension = ValidCharacters(extension, kDosExtensionLength);
      !shortExtension.empty()) {
    alias += "." + shortExtension;
  }
  return alias;
}

}  // namespace kavrel
