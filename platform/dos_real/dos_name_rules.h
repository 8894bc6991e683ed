// What a DOS name tells of the file behind it, before any call is made.
#pragma once

#include <string_view>

namespace kavrel {

// Whether the last part of `path` is a name DOSBox or a DOS file system with long names may
// have made up for a long name: a base ending in "~" and digits (SUMMER~1.JPG, IMG_2~20.BAK).
// In DOSBox such a name moves to another file when the folder changes, so the file under it
// may be another photo's, or the only copy of one.
bool MayBeInventedAlias(std::string_view path);

// Whether the last part of `path` names one of DOS's devices (CON, NUL, PRN, AUX, COM1 to
// COM4, LPT1 to LPT3), with any extension and in either case: DOS opens the device under
// such a name in every folder, never a file.
bool IsDeviceName(std::string_view path);

}  // namespace kavrel
