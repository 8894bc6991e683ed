// Finishing a cleaning that an earlier run of the DOS edition left between its two renames.
//
// A photo is cleaned in place by renaming the source to NAME.BAK and then the cleaned copy
// NAME.TMP to the source's name. A machine switched off, or a program killed, between the
// two leaves NAME.BAK and NAME.TMP and no photo under its name; a run would then clean
// nothing of it, since both names are passed over. Before it searches its mask, the run
// gives such a photo its name back (the cleaned copy, the original staying as the backup),
// but only where the pair cannot be another file's:
// - the mask names the extension itself (*.JPG, not *.*), so the source's name is known;
// - the names are not ones DOSBox or a DOS file system may have made up (SUMMER~1.BAK),
//   which could stand for another file now, or the backup of another photo;
// - nothing is under the source's name;
// - NAME.TMP is exactly what cleaning NAME.BAK gives, byte for byte, to its end.
#pragma once

#include <string_view>

#include "engine/reporter.h"
#include "platform/file_services.h"

namespace kavrel {

// Looks for unfinished cleanings among the matches of `mask` in its folder and finishes
// each one, with a line saying so ("Finishing the cleaning of NAME.JPG...OK", or the error).
void FinishUnfinishedSwaps(std::string_view mask, FileServices& files, Reporter& out);

}  // namespace kavrel
