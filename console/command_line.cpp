#include "console/command_line.h"

namespace kavrel {

std::optional<std::string> FirstPosixParameter(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (!argument.empty()) return argument;
  }
  return std::nullopt;
}

namespace {

// Blanks and control characters, bytes above 127 being ordinary characters.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads one parameter from `line` at `at` and moves `at` past it. None when only separators
// and empty pairs of quotes are left.
std::optional<std::string> NextWin32Parameter(std::string_view line, std::size_t& at) {
  for (;;) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    if (line.substr(at, 2) != "\"\"") break;
    at += 2;
  }
  if (at >= line.size()) return std::nullopt;
  std::string parameter;
  while (at < line.size() && !IsSeparator(line[at])) {
    if (line[at] != '"') {
      parameter += line[at++];
      continue;
    }
    // Quoted: everything up to the closing quote, or to the end of a line that lacks it.
    const std::size_t closing = line.find('"', at + 1);
    const std::size_t end = closing == std::string_view::npos ? line.size() : closing;
    parameter.append(line.substr(at + 1, end - at - 1));
    at = closing == std::string_view::npos ? end : end + 1;
  }
  return parameter;
}

}  // namespace

std::optional<std::string> FirstWin32Parameter(std::string_view commandLine) {
  std::size_t at = 0;
  if (!NextWin32Parameter(commandLine, at)) return std::nullopt;  // not even the program name
  return NextWin32Parameter(commandLine, at);
}

}  // namespace kavrel
