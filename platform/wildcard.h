// Matching file names against the wildcard masks of the console programs and the folder
// scans: '*' stands for any run of characters, '?' for exactly one (a whole UTF-8 sequence
// where the name is UTF-8), letters match without regard to ASCII case, and "*.*" matches
// every name as it always has on DOS and Windows.
#pragma once

#include <string_view>

namespace kavrel {

bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Whether a mask holds '*' or '?'.
bool HasWildcards(std::string_view mask);

// Orders names as a Windows file system delivers them: by their ASCII upper-cased form,
// ties in byte order.
bool NameOrderLess(std::string_view a, std::string_view b);

}  // namespace kavrel
