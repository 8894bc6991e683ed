// Turns the PATH operands into the list of files to clean, in a fixed order: operands as
// given, and under -r each folder's entries sorted by name (byte order), sub-folders walked
// where they stand. The whole list is made before any file is cleaned, so the backups and
// outputs a run makes are never walked into.
//
// - An operand is taken whatever its name; under -r only names ending in .jpg, .jpeg, .jpe,
//   .jfif or .jfi (any case) are, and hidden ones too.
// - Symbolic links are followed to the file they name: the item's target is the real file.
//   Under -r a link to a folder is not walked into (no loops, no trees outside the one named);
//   an operand that is a link to a folder is.
// - What cannot be cleaned (a missing operand, a folder without -r, an unreadable folder, a
//   dangling link, a device) becomes an item with a problem, where it stands in the order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ordered_runner.h"
#include "platform/file_services.h"

namespace kavrel::cli {

struct WorkItem {
  std::string shown;       // the name the reports use: the operand, or operand/sub/name
  std::string target;      // the file to read and replace, absolute, links resolved
  std::string output;      // -o: where the cleaned file goes, as shown; empty: in place
  std::string outputFull;  // -o: the same, absolute
  FileIdentity identity;   // the target's device and inode when walked
  std::string problem;     // set: nothing to clean, this is reported instead
};

struct WalkSettings {
  bool recursive = false;
  std::string outputFolder;  // -o
};

std::vector<WorkItem> WalkPaths(const std::vector<std::string>& paths,
                                const WalkSettings& settings);

// Whether a name ends in one of the JPEG extensions.
bool HasJpegExtension(std::string_view name);

// The keys of what cleaning `item` touches: the target's name and identity, the output's
// name, the backup's name. Jobs sharing one run one after the other, in list order.
JobKeys KeysOf(const WorkItem& item, const std::optional<std::string>& backupSuffix);

}  // namespace kavrel::cli
