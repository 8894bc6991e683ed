// The form in which Windows takes a path of any length. Plain code, so it is tested on every
// host.
//
// Windows' file calls refuse a path of MAX_PATH (260) characters or more, a folder's of 248,
// unless the path is absolute and given in the "\\?\" form, which Windows passes to the file
// system as it is. The programs declare in their manifests that they know long paths (so
// Windows 10 and later lift the limit where the system allows it), and the Win32 layer gives
// every long path this form, which works on every Windows.
#pragma once

#include <string>
#include <string_view>

namespace kavrel::win32 {

// From this length on a path is given the long form: MAX_PATH less the 12 characters Windows
// keeps free in a folder's path for an 8.3 file name.
inline constexpr std::size_t kLongPathLength = 248;

bool NeedsLongPathForm(std::u16string_view path);

// `full` in the long form: "\\?\C:\..." for a path on a drive, "\\?\UNC\server\share\..." for
// one on the network. The form turns off Windows' own clean-up of a path, so `full` must be
// the full path GetFullPathNameW makes ('\' only, no "." or ".." left). A path in the form
// already, a device path ("\\.\..."), and one that is not absolute are given as they are.
std::u16string LongPathForm(std::u16string_view full);

}  // namespace kavrel::win32
