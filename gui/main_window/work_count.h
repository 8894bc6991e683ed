// Counting the work the input list holds: how many entries, and how many bytes the existing
// ones add up to. Counts and totals are 64-bit, so big files and long lists cannot wrap.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_services.h"

namespace kavrel {

struct WorkCount {
  std::int64_t files = 0;  // every entry, also those that no longer exist
  std::int64_t bytes = 0;  // the sizes of the entries that exist (a folder's is 0)
};

// Looks every path up in a search of its folder's entries. Each folder is searched once per
// count, however many entries of the list it holds, so a list of thousands of photos from
// one folder counts in one listing; and a name that holds wildcard characters (possible on
// POSIX) matches only itself.
WorkCount CountWork(FileServices& files, std::span<const std::string> paths);

// "N files to process (B bytes)", plain decimal, always the plural.
std::string WorkSummary(const WorkCount& count);
// "N files to process (counting)", shown while a count runs.
std::string CountingSummary(std::int64_t files);

}  // namespace kavrel
