// MS-DOS file names on a host whose names are long and case-sensitive.
//
// A DOS name is an 8.3 name: one to eight name characters, then optionally a dot and one to
// three extension characters, in upper case. A host name of that form is shown upper-cased.
// Any other host name (longer, with blanks or several dots, with characters DOS does not
// allow, with bytes outside ASCII) is shown under an alias made from that name alone: the
// first two valid characters of its name, four hex digits of a checksum of the whole host
// name, '~', a number, a dot and the first three valid characters of its extension:
// "Holiday photo.jpeg" -> "HOFF80~1.JPE". The number is 1 unless another name of the folder
// gives the very same alias; from ~10 on the alias gives up name characters (the two valid
// characters first, then checksum digits from the right) so that it stays within eight.
//
// Because the alias depends on the host name alone, a file keeps it in every run for as long
// as the file keeps its name, whatever else comes into the folder or leaves it; and so does
// the backup made under it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

inline constexpr std::size_t kDosNameLength = 8;
inline constexpr std::size_t kDosExtensionLength = 3;
// The longest DOS name: eight, a dot, three.
inline constexpr std::size_t kDosMatchNameLength = 12;
// Alias numbers run from ~1 to ~999999, where one checksum digit is left.
inline constexpr int kDosAliasNumberMax = 999999;

// ASCII letters a-z replaced by A-Z; every other byte stays.
std::string DosUpperCase(std::string_view text);

// Whether `c` may stand in a DOS name: letters (shown upper-cased), digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~. Blanks, dots, control characters, the characters
// " * + , / : ; < = > ? [ \ ] | and bytes outside ASCII may not.
bool IsDosNameCharacter(char c);

// The DOS name of a host name that already has the 8.3 form, upper-cased; none otherwise.
std::optional<std::string> DosNameOf(std::string_view hostName);

// The checksum an alias carries: the 32-bit FNV-1a hash of the host name's bytes (case and
// all), its two halves combined by exclusive or. Fixed for good: the aliases, and with them
// the backup names, of every folder cleaned before depend on it.
std::uint16_t DosAliasChecksum(std::string_view hostName);

// The alias numbered `number` for a host name (see above); none when the number is outside
// 1 to kDosAliasNumberMax. Leading dots of the host name are passed over, so ".profile" is
// "PR" + checksum + "~1".
std::optional<std::string> DosAlias(std::string_view hostName, int number);

}  // namespace kavrel
