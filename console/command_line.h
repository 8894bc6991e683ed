// The first parameter of a command line, as each platform splits command lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavrel {

// POSIX: the shell has split the line and removed its quotes. Empty arguments before the
// first real one are passed over, as an empty pair of quotes is on Windows.
std::optional<std::string> FirstPosixParameter(std::span<const std::string> arguments);

// Win32: the whole command line as the process got it, the program's own name first.
// Parameters are separated by blanks and control characters (any character up to 32); a
// stretch in double quotes belongs to one parameter with its blanks, and the quotes are
// dropped. Empty pairs of quotes before a parameter are passed over, so a line holding only
// "" after the program's name has no parameter.
std::optional<std::string> FirstWin32Parameter(std::string_view commandLine);

}  // namespace kavrel
