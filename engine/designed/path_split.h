// Splitting file names into folder, name and extension, and ASCII upper-casing.
//
// Two rules exist. FSplit95 is the one of the Windows-era programs: the folder runs up to the
// last folder separator, the extension is what follows the last dot of the rest. DosSplit is
// the MS-DOS runtime's: the folder also ends at a drive colon and is cut to 67 characters,
// the name ends at the first dot (8 characters at most) and the extension keeps its dot
// (4 characters at most). All of them work on texts of any length.
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

struct PathParts {
  std::string folder;  // with its trailing separator; empty when there is none
  std::string name;
  std::string extension;  // FSplit95: without the dot; DosSplit: with it
  friend bool operator==(const PathParts&, const PathParts&) = default;
};

// Which characters end a folder: on POSIX hosts only '/', on Windows '\' and '/'.
enum class PathStyle { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::kWindows;
inline constexpr char kHostSeparator = '\\';
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::kPosix;
inline constexpr char kHostSeparator = '/';
#endif

bool IsFolderSeparator(char c, PathStyle style = kHostPathStyle);

// Folder up to and including the last separator, then name before the last dot of the rest
// and extension after it (the dot belongs to neither). Dots in the folder do not count.
PathParts FSplit95(std::string_view path, PathStyle style = kHostPathStyle);

// The drive a Windows path starts with: "P:" of "P:a.jpg" and of "P:\x\a.jpg". Empty when
// it starts with none, and always in the POSIX style, where a colon is an ordinary character.
// FSplit95 leaves the drive in the name: "P:a.jpg" has no folder part, yet its file lies in
// the current folder of drive P, not in the current folder.
std::string_view DriveOf(std::string_view path, PathStyle style = kHostPathStyle);

inline constexpr std::size_t kDosFolderMax = 67;
inline constexpr std::size_t kDosNameMax = 8;
inline constexpr std::size_t kDosExtensionMax = 4;

// The MS-DOS split: the folder ends at the last separator or ':' (whichever comes later) and
// holds at most 67 characters; the name ends at the first dot of the rest, at most 8; the
// extension is the rest from that dot on, dot included, at most 4. Longer parts are cut.
PathParts DosSplit(std::string_view path, PathStyle style = kHostPathStyle);

// Each ASCII letter a-z replaced by its upper-case form; every other byte unchanged.
std::string UpCaseStr(std::string_view text);

}  // namespace kavrel
