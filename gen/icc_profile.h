// A small but complete ICC display profile, as editors embed one in an APP2 segment: the
// 128-byte header, a tag table and the tags a matrix/curve RGB profile needs (description,
// copyright, white point, the three colourants and one shared tone curve).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrel::gen {

// A version 2.1 RGB monitor profile with sRGB-like primaries and a 2.2 gamma.
std::vector<std::uint8_t> BuildIccProfile(std::string_view description, std::string_view copyright);

}  // namespace kavrel::gen
