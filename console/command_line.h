// The first parameter of a command line, as each platform splits command lines.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kavrel {

// POSIX: the shell has split the line and removed its quotes. Empty arguments before the
// first real one are passed over, as an empty pair of quotes is on Windows.
std::optional<std::string> FirstPosixParameter(std::span<const std::string> arguments);

}  // namespace kavrel
