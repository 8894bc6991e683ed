/*
 * Walks the bytes marker by marker and joins what it finds into a label such as "SOI, APP1 Exif".
 * It stops at the first byte other than FF where a marker would begin, keeping the names gathered
 * so far.
 */
#include "engine/policy/piece_name.h"

#include <cstdio>

namespace kavrel {

std::string WrittenPieceName(std::span<const std::uint8_t> bytes) {
  std::string name;
  std::size_t at = 0;
  while (at + 1 < bytes.size() && bytes[at] == 0xFF) {
    const std::uint8_t marker = bytes[at + 1];
    if (!name.empty()) name += ", ";
    if (marker == 0xD8) {
      name += "SOI";
      at += 2;
      continue;
    }
    if (marker >= 0xE0 && marker <= 0xEF) {
      name += "APP" + std::to_string(marker - 0xE0);
    } else if (marker == 0xFE) {
      name += "COM";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "FF%02X", marker);
      name += hex;
    }
    // The name is already added, so a piece cut off before its length field still shows its
    // marker.
    if (at + 4 > bytes.size()) break;
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
    // The identifier an APPn segment starts with: "JFIF", "Exif".
    std::string identifier;
    for (std::size_t i = at + 4; i < bytes.size() && i < at + 2 + length && identifier.size() < 16;
         ++i) {
      if (bytes[i] == 0 || bytes[i] < 0x20 || bytes[i] > 0x7E) break;
      identifier += static_cast<char>(bytes[i]);
    }
    if (marker != 0xFE && !identifier.empty()) name += " " + identifier;
    // The length includes its own two bytes: 34 moves on by 36.
    at += 2 + length;
  }
  return name.empty() ? "data" : name;
}

}  // namespace kavrel
