// Turns the PATH operands into the list of files to clean, in a fixed order: operands as
// given, and under -r each folder's entries sorted by name (byte order), sub-folders walked
// where they stand. The whole list is made before any file is cleaned, so the backups and
// outputs a run makes are never walked into.
//
// - An operand is taken whatever its name; under -r only names ending in .jpg, .jpeg, .jpe,
//   .jfif or .jfi (any case) are, and hidden ones too.
// - Every folder is opened once, relative to its parent's descriptor and never through a
//   link, and checked to be the folder the listing showed; every file is then opened and
//   replaced relative to its folder's descriptor, so that a folder swapped for a link after
//   the walk leads nowhere else.
// - Operands that are symbolic links are followed, to a file or a folder. Under -r a link to
//   a folder is not walked into (no loops, no trees outside the one named), and a link to a
//   file is followed only where the kernel's rule for links in shared folders would follow
//   it: the link belongs to the user running kavrel, or to the owner of the file it names.
// - What cannot be cleaned (a missing operand, a folder without -r, an unreadable folder, a
//   dangling link, a device) becomes an item with a problem, where it stands in the order.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/ordered_runner.h"
#include "platform/file_services.h"
#include "platform/posix/system_calls.h"

namespace kavrel::cli {

// A folder the walk opened; the items in it share it, and it stays open while they live.
class OpenFolder {
 public:
  explicit OpenFolder(int descriptor, const PosixSystemCalls& calls = RealSystemCalls());
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int Descriptor() const { return descriptor_; }
  // A name for the very folder that resolves no path again: /proc/self/fd/N.
  std::string OwnName() const { return "/proc/self/fd/" + std::to_string(descriptor_); }
  // The folder's device and inode, "device:inode"; empty when they could not be had.
  const std::string& Key() const { return key_; }
  dev_t Device() const { return device_; }
  long FileSystemType() const { return fileSystemType_; }  // statfs f_type

 private:
  int descriptor_;
  const PosixSystemCalls& calls_;
  std::string key_;
  dev_t device_ = 0;
  long fileSystemType_ = 0;
};

// -o under -r: a folder of the mirror, made below its parent like the source folder `source`
// (its permission bits, owner and group). The root (no parent) is the output folder itself.
struct MirroredFolder {
  std::shared_ptr<const MirroredFolder> parent;
  std::string name;
  struct stat source {};
};

struct WorkItem {
  std::string shown;       // the name the reports use: the operand, or operand/sub/name
  std::string target;      // the file to read and replace, absolute, links resolved
  std::string output;      // -o: where the cleaned file goes, as shown; empty: in place
  std::string outputFull;  // -o: the same, absolute
  FileIdentity identity;   // the target's device and inode when walked
  std::string problem;     // set: nothing to clean, this is reported instead
  std::shared_ptr<const OpenFolder> folder;            // the target's folder
  std::string name;                                    // the target's name in it
  std::shared_ptr<const MirroredFolder> outputFolder;  // -o: where the output goes
  std::string outputName;                              // -o: its name there
};

struct WalkSettings {
  bool recursive = false;
  std::string outputFolder;  // -o
};

std::vector<WorkItem> WalkPaths(const std::vector<std::string>& paths, const WalkSettings& settings,
                                const PosixSystemCalls& calls = RealSystemCalls());

// Whether a name ends in one of the JPEG extensions.
bool HasJpegExtension(std::string_view name);

// The keys of what cleaning `item` touches: the target's name and identity, the output's
// name, the backup's name. Jobs sharing one run one after the other, in list order.
JobKeys KeysOf(const WorkItem& item, const std::optional<std::string>& backupSuffix);

}  // namespace kavrel::cli
