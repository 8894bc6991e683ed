#include "console/command_line.h"

namespace kavrel {

std::optional<std::string> FirstPosixParameter(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (!argument.empty()) return argument;
  }
  return std::nullopt;
}

}  // namespace kavrel
