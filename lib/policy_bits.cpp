/*
 * Turns the C interface's policy word into the engine's Policy and edits such a word from lists of
 * kind names. One table ties each name to its bit and its Policy member, so both functions agree
 * on what a kind is. Neither keeps state between calls.
 */
#include "lib/policy_bits.h"

#include <array>

#include "lib/kavrel.h"

namespace kavrel::lib {

namespace {

struct Kind {
  std::string_view name;
  unsigned int bit;
  bool Policy::*field;
};

// The kinds of kavrel's --keep and --drop, by the same names.
constexpr std::array<Kind, 8> kKinds{{
    {"icc", KAVREL_KEEP_ICC, &Policy::icc},
    {"orientation", KAVREL_KEEP_ORIENTATION, &Policy::orientation},
    {"exif", KAVREL_KEEP_EXIF, &Policy::exif},
    {"xmp", KAVREL_KEEP_XMP, &Policy::xmp},
    {"iptc", KAVREL_KEEP_IPTC, &Policy::iptc},
    {"comment", KAVREL_KEEP_COMMENT, &Policy::comment},
    {"trailer", KAVREL_KEEP_TRAILER, &Policy::trailer},
    {"thumbnail", KAVREL_KEEP_THUMBNAIL, &Policy::thumbnail},
}};

constexpr unsigned int kKnownBits = KAVREL_KEEP_ALL | KAVREL_DESIGNED_CUT;

}  // namespace

std::optional<Policy> PolicyFromBits(unsigned int bits) {
  if ((bits & ~kKnownBits) != 0) return std::nullopt;
  Policy policy;
  for (const Kind& kind : kKinds) policy.*kind.field = (bits & kind.bit) != 0;
  policy.designed = (bits & KAVREL_DESIGNED_CUT) != 0;
  return policy;
}

bool ApplyKindList(std::string_view list, bool keep, unsigned int& bits) {
  // Edits go to a copy, so a bad name late in the list leaves `bits` as it was.
  unsigned int result = bits;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    unsigned int named = 0;
    for (const Kind& kind : kKinds) {
      if (name == "all" || name == kind.name) named |= kind.bit;
    }
    // An empty name matches no kind, so ",exif" and "exif,,xmp" fail here too.
    if (named == 0) return false;
    // Keeping "exif" turns 0x03 into 0x07; dropping "icc" from that gives 0x06.
    result = keep ? (result | named) : (result & ~named);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (list.empty()) return false;  // "exif," names nothing after its comma
  }
  bits = result;
  return true;
}

}  // namespace kavrel::lib
