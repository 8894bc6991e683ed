// The command line of a DOS program: the command tail in its program segment prefix.
//
// DOS hands a program one line of at most 127 characters after its name, and the program
// splits it itself: parameters are separated by blanks and control characters (any
// character up to 32), and double quotes are characters like any other. On this host the
// shell has split the line already; joining its arguments with single blanks gives the tail
// DOS would have handed over.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

inline constexpr std::size_t kDosCommandTailLength = 127;

// The arguments joined by single blanks, cut to 127 characters.
std::string DosCommandTail(std::span<const std::string> arguments);

// The parameters of a command tail, in order.
std::vector<std::string> DosParameters(std::string_view tail);

// The first parameter; none when the tail holds only blanks and control characters.
std::optional<std::string> FirstDosParameter(std::string_view tail);

}  // namespace kavrel
