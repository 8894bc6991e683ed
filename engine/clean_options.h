// The settings that steer one batch of cleaning, and the counters a batch advances.
#pragma once

#include <cstdint>
#include <string>

namespace kavrel {

// The desktop program's settings, copied from its main window when a batch starts. The
// defaults are the main window's initial states. The console programs always run with the
// defaults: every text, in place, replacing the source, keeping its date, with a backup.
struct CleanOptions {
  bool MoreInfo = true;        // write the per-file texts, not only those written always
  bool SameOutput = true;      // the cleaned file goes into the folder of its source
  std::string OutputPath{};    // the output folder when SameOutput is off
  bool Overwrite = true;       // a cleaned file may take the name of an existing file
  bool KeepDate = true;        // the cleaned file gets the source's date, time, attributes
  bool Backup = true;          // the source stays on disk under its backup name
  bool DeleteCorrupt = false;  // a file whose marker chain runs past its end is deleted
};

// Counters for one run or batch; 64-bit so neither a long batch nor big files can wrap them.
struct CleanTotals {
  std::int64_t FilesCleaned = 0;
  std::int64_t FilesInError = 0;
  std::int64_t BytesRemoved = 0;
  friend bool operator==(const CleanTotals&, const CleanTotals&) = default;
};

}  // namespace kavrel
