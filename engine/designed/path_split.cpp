/*
 * Cuts a path into parts by finding the folder's end from the right, then a dot in what remains.
 * Both splitters share FolderEnd and return strings of their own, while DriveOf returns a view
 * into its argument, valid only as long as that text.
 */
#include "engine/designed/path_split.h"

#include <algorithm>

namespace kavrel {

bool IsFolderSeparator(char c, PathStyle style) {
  if (c == '/') return true;
  return style == PathStyle::kWindows && c == '\\';
}

namespace {

// Offset just past the last character that ends the folder part, 0 when there is none.
std::size_t FolderEnd(std::string_view path, PathStyle style, bool colonEndsFolder) {
  // `i` is one past the character looked at, so the unsigned count stops at 0 without wrapping and
  // is itself the result: 2 for "a/b.jpg".
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (IsFolderSeparator(c, style) || (colonEndsFolder && c == ':')) return i;
  }
  return 0;
}

}  // namespace

// "x.y/a.b.jpg" gives "x.y/", "a.b" and "jpg". "a" and "a." give equal parts, so the trailing dot
// cannot be restored from them.
PathParts FSplit95(std::string_view path, PathStyle style) {
  PathParts parts;
  const std::size_t folderEnd = FolderEnd(path, style, /*colonEndsFolder=*/false);
  parts.folder = path.substr(0, folderEnd);
  const std::string_view rest = path.substr(folderEnd);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.extension = rest.substr(dot + 1);
  }
  return parts;
}

std::string_view DriveOf(std::string_view path, PathStyle style) {
  if (style != PathStyle::kWindows || path.size() < 2 || path[1] != ':') return {};
  const char letter = path[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter ? path.substr(0, 2) : std::string_view();
}

PathParts DosSplit(std::string_view path, [[maybe_unused]] PathStyle style) {
  PathParts parts;
  // '\' is the DOS separator on every host, '/' ends a folder as well.
  const std::size_t folderEnd = FolderEnd(path, PathStyle::kWindows, /*colonEndsFolder=*/true);
  // Only the stored folder is cut; the rest starts at the uncut `folderEnd`, so a long folder
  // never spills into the name.
  parts.folder = path.substr(0, std::min(folderEnd, kDosFolderMax));
  const std::string_view rest = path.substr(folderEnd);
  const std::size_t dot = rest.find('.');
  // Without a dot, `dot` is npos and the whole rest becomes the name.
  const std::string_view name = rest.substr(0, dot);
  parts.name = name.substr(0, kDosNameMax);
  if (dot != std::string_view::npos) parts.extension = rest.substr(dot, kDosExtensionMax);
  return parts;
}

std::string UpCaseStr(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace kavrel
