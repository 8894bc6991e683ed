/*
 * Turns host names into 8.3 names by two routes that work on the name alone and keep no state.
 * DosNameOf accepts a name that already has the form and only changes its case, while DosAlias
 * builds a substitute from filtered characters, a checksum and a number. Uniqueness is left to the
 * caller, which tries further numbers until one is free.
 */
#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>

namespace kavrel {

namespace {

constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";
// An alias keeps this many characters of the host name, before its checksum.
constexpr std::size_t kAliasNameCharacters = 2;
constexpr std::size_t kChecksumDigits = 4;
constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// Works on ASCII ranges alone, so the result depends on no locale and bytes above 127 pass through
// unchanged.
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
  // Splitting at the first dot leaves a second one in the extension, where the character test
  // rejects it. A leading dot gives an empty name, rejected too.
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

std::uint16_t DosAliasChecksum(std::string_view hostName) {
  std::uint32_t hash = kFnvOffsetBasis;
  for (char c : hostName) {
    // Without the cast, a signed char above 127 would be sign-extended and change the upper bits
    // of the hash. The multiplication wraps modulo 2^32, as the hash needs.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

std::optional<std::string> DosAlias(std::string_view hostName, int number) {
  if (number < 1 || number > kDosAliasNumberMax) return std::nullopt;
  const std::size_t start = hostName.find_first_not_of('.');
  const std::string_view rest =
      start == std::string_view::npos ? std::string_view{} : hostName.substr(start);
  // Here the last dot counts: "a.b.jpeg" gives the name "a.b", filtered to "AB", and the extension
  // "JPE".
  const std::size_t dot = rest.rfind('.');
  const std::string_view name = rest.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);

  constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  const std::uint16_t checksum = DosAliasChecksum(hostName);
  std::string digits;
  // Highest digit first with leading zeros kept, so 0x00A3 becomes "00A3".
  for (int shift = 12; shift >= 0; shift -= 4) digits += kHexDigits[(checksum >> shift) & 0xF];

  // The number always fits; the checksum gives way only to it, the name characters first.
  const std::string tail = "~" + std::to_string(number);
  // For ~1 the room is 6: two name characters and four digits. For ~10 it is 5, leaving one name
  // character; for ~1000 it is 3, leaving three digits and no name character.
  const std::size_t room = kDosNameLength - tail.size();
  const std::size_t checksumKept = std::min(kChecksumDigits, room);
  std::string alias = ValidCharacters(name, std::min(kAliasNameCharacters, room - checksumKept)) +
                      digits.substr(0, checksumKept) + tail;
  if (const std::string shortExtension = ValidCharacters(extension, kDosExtensionLength);
      !shortExtension.empty()) {
    alias += "." + shortExtension;
  }
  return alias;
}

}  // namespace kavrel
