// The name a report gives the bytes a cleaning plan writes rather than copies: the markers
// they hold, each APPn with the identifier its payload starts with ("SOI, APP0 JFIF",
// "APP1 Exif"); "data" for bytes that start with no marker.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kavrel {

std::string WrittenPieceName(std::span<const std::uint8_t> bytes);

}  // namespace kavrel
