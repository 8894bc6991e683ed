// The policy of the C interface, a word of KAVREL_KEEP_* bits, and the engine's Policy.
#pragma once

#include <optional>
#include <string_view>

#include "engine/policy/policy_plan.h"

namespace kavrel::lib {

// The engine's policy for `bits`; nullopt when a bit is set that means nothing.
std::optional<Policy> PolicyFromBits(unsigned int bits);

// Applies a comma-separated list of kind names ("exif,xmp", "all") to `bits`, keeping or
// dropping them; false (and `bits` as it was) when a name is no kind. An empty list changes
// nothing.
bool ApplyKindList(std::string_view list, bool keep, unsigned int& bits);

}  // namespace kavrel::lib
