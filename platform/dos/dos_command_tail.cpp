/*
 * Joins host arguments into one command tail and splits a tail into parameters again. Argument
 * boundaries do not survive the round trip: a single argument "a b" comes back as two parameters.
 */
#include "platform/dos/dos_command_tail.h"

namespace kavrel {

namespace {

// Blanks and control characters; bytes above 127 are ordinary characters.
bool SeparatesParameters(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string DosCommandTail(std::span<const std::string> arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    // Compares addresses, not text, so a later argument equal to the first still gets its blank.
    if (&argument != &arguments.front()) tail += ' ';
    tail += argument;
    // Further arguments would lie wholly beyond the limit; the one just added may overshoot it,
    // hence the cut below.
    if (tail.size() >= kDosCommandTailLength) break;
  }
  if (tail.size() > kDosCommandTailLength) tail.resize(kDosCommandTailLength);
  return tail;
}

std::vector<std::string> DosParameters(std::string_view tail) {
  std::vector<std::string> parameters;
  std::size_t at = 0;
  while (at < tail.size()) {
    if (SeparatesParameters(tail[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < tail.size() && !SeparatesParameters(tail[at])) ++at;
    parameters.emplace_back(tail.substr(start, at - start));
  }
  return parameters;
}

std::optional<std::string> FirstDosParameter(std::string_view tail) {
  std::vector<std::string> parameters = DosParameters(tail);
  if (parameters.empty()) return std::nullopt;
  return std::move(parameters.front());
}

}  // namespace kavrel
