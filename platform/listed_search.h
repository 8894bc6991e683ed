// A find-first/find-next search over a listing taken once, when the search starts: the
// entries come in the order a Windows file system gives them, by their ASCII upper-cased
// names (ties in byte order), whatever the host's own order, and files that the programs
// create or rename while the search runs do not show up in it.
#pragma once

#include <vector>

#include "platform/file_services.h"

namespace kavrel {

// Sorts `matches` and starts the search with the first of them; with no matches, the search
// fails with `whenEmpty`.
FindResult StartListedSearch(std::vector<FoundEntry> matches, IoResult whenEmpty);

// The same for matches already in the order they are to come in.
FindResult StartSearchInOrder(std::vector<FoundEntry> matches, IoResult whenEmpty);

}  // namespace kavrel
