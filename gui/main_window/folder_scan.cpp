/*
 * Walks a folder tree depth first through FileServices, with ScanFolder calling itself for each
 * subfolder while the enclosing folder's search stays open, and hands matches to callbacks instead
 * of collecting them.
 */
#include "gui/main_window/folder_scan.h"

#include "engine/designed/path_split.h"
#include "gui/main_window/input_list_rules.h"

namespace kavrel {

namespace {

constexpr std::string_view kEveryEntry = "*.*";

bool IsFolderToScan(const FoundEntry& entry) {
  if ((entry.attributes & attr::kDirectory) == 0) return false;
  if ((entry.attributes & attr::kReparsePoint) != 0) return false;
  // The entries for the folder itself and its parent would send the scan round without end.
  return entry.name != "." && entry.name != "..";
}

}  // namespace

std::string WithTrailingSeparator(std::string_view path) {
  std::string folder(path);
  if (folder.empty() || !IsFolderSeparator(folder.back())) folder += kHostSeparator;
  return folder;
}

void ScanFolder(FileServices& files, std::string_view path, const FolderScanCallbacks& callbacks) {
  const std::string folder = WithTrailingSeparator(path);
  if (callbacks.enteringFolder) callbacks.enteringFolder(folder);

  FindResult search = files.FindFirst(folder + std::string(kEveryEntry), attr::kSearchAll);
  if (search.code != io::kOk) return;
  FoundEntry entry = std::move(search.first);
  while (true) {
    const std::string fullPath = folder + entry.name;
    if (HasAcceptedExtension(entry.name) && callbacks.accepted) callbacks.accepted(fullPath);
    if (IsFolderToScan(entry)) ScanFolder(files, fullPath, callbacks);
    FileSearch::NextResult next = search.search->FindNext();
    // Any code but kOk ends this folder, whether the entries ran out or the search failed; what
    // was reported before stays reported.
    if (next.code != io::kOk) break;
    entry = std::move(next.entry);
  }
}

}  // namespace kavrel
