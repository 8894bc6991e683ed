// The rules of the input list that need no window: which names it takes, and where its
// selection goes after an entry was removed.
#pragma once

#include <string_view>

namespace kavrel {

// Whether the last path component ends in an accepted extension: JPG, JPE, JPEG, JFIF or
// JFI after ASCII upper-casing, the extension being the text after the component's last
// dot. A name without a dot has none. The test looks at the name only, so a folder named
// like a photo passes too.
bool HasAcceptedExtension(std::string_view path);

// The index to select after the entry at `removedIndex` was removed and `remainingCount`
// entries are left: the entry that moved into its place, or the new last entry when the
// last one went; -1 (no selection) when the list has become empty or nothing was removed
// from a list that holds nothing.
int SelectionAfterRemoval(int removedIndex, int remainingCount);

}  // namespace kavrel
