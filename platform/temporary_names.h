// The names of kavrel's temporary copies: random, and checked so that a name someone chose
// by hand is never taken for one. No system calls, so the option reader and the WebAssembly
// build can use it too.
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

// A random name for a file beside `name` that only kavrel makes:
// ".NAME.kavrel-RRRRRRRRCCCC", eight random letters or digits and four that check them and
// the name, so that a name someone chose by hand is not taken for one.
std::string TemporaryName(std::string_view name);
bool IsTemporaryName(std::string_view name);
// Whether some file's name followed by `suffix` could be taken for a temporary name: such a
// backup suffix is refused, since the next run would remove the backup as a leftover.
bool CouldEndTemporaryName(std::string_view suffix);

}  // namespace kavrel
