#include "gui/main_window/work_count.h"

#include <string_view>
#include <unordered_map>

#include "engine/designed/path_split.h"
#include "gui/main_window/main_window_texts.h"

namespace kavrel {

namespace {

constexpr std::string_view kEveryEntry = "*.*";

// Names are told apart as the host does: by their bytes on POSIX, ignoring ASCII case on
// Windows.
std::string NameKey(std::string_view name) {
  if constexpr (kHostPathStyle == PathStyle::kWindows) {
    return UpCaseStr(name);
  } else {
    return std::string(name);
  }
}

// The sizes of a folder's entries by name; empty when the folder cannot be listed.
using Listing = std::unordered_map<std::string, std::int64_t>;

Listing ListFolder(FileServices& files, const std::string& folder) {
  Listing listing;
  FindResult search = files.FindFirst(folder + std::string(kEveryEntry), attr::kSearchAll);
  if (search.code != io::kOk) return listing;
  FoundEntry entry = std::move(search.first);
  while (true) {
    listing.emplace(NameKey(entry.name), entry.size);
    FileSearch::NextResult next = search.search->FindNext();
    if (next.code != io::kOk) break;
    entry = std::move(next.entry);
  }
  return listing;
}

}  // namespace

WorkCount CountWork(FileServices& files, std::span<const std::string> paths) {
  WorkCount count;
  count.files = static_cast<std::int64_t>(paths.size());
  std::unordered_map<std::string, Listing> folders;
  for (const std::string& path : paths) {
    std::size_t nameStart = path.size();
    while (nameStart > 0 && !IsFolderSeparator(path[nameStart - 1])) --nameStart;
    if (nameStart == path.size()) continue;  // no name: nothing to look up
    const std::string folder = path.substr(0, nameStart);
    auto [place, fresh] = folders.try_emplace(folder);
    if (fresh) place->second = ListFolder(files, folder);
    const auto found = place->second.find(NameKey(std::string_view(path).substr(nameStart)));
    if (found != place->second.end() && found->second > 0) count.bytes += found->second;
  }
  return count;
}

std::string WorkSummary(const WorkCount& count) {
  return std::to_string(count.files) + texts::kFilesToProcess + std::to_string(count.bytes) +
         texts::kBytesClose;
}

std::string CountingSummary(std::int64_t files) {
  return std::to_string(files) + texts::kCountingClose;
}

}  // namespace kavrel
