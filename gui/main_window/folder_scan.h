// The recursive folder scan behind Add Folder and dropped folders.
//
// Every entry of a folder is taken in the order the search delivers it (by ASCII upper-cased
// name, as a Windows file system lists a folder), hidden and system entries and folders
// included. An entry whose name has an accepted extension is reported; then, if it is a
// folder, the scan descends into it at once, so its entries come before those that follow
// it (depth first). A folder named like a photo is thus both reported and scanned. Symbolic
// links to folders are reported by name like any entry but not followed, so a link back to
// an enclosing folder cannot make the scan loop. A folder that cannot be read adds nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_services.h"

namespace kavrel {

struct FolderScanCallbacks {
  // Called as the scan enters a folder, with its path ending in a separator.
  std::function<void(const std::string& folder)> enteringFolder;
  // Called for every entry with an accepted extension, with its full path.
  std::function<void(const std::string& path)> accepted;
};

// The path with a folder separator at its end (added only when missing).
std::string WithTrailingSeparator(std::string_view path);

// Scans `path` (not empty) and everything below it.
void ScanFolder(FileServices& files, std::string_view path, const FolderScanCallbacks& callbacks);

}  // namespace kavrel
