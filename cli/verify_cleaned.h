// --verify: the written copy read back before it replaces anything. It must hold exactly
// the bytes its plan says, the engine must find nothing more to remove in it, its image
// data (frame, tables, scans; the trailer where it is kept) must be the source's, byte for
// byte and in the same order, and decoded it must show the source's picture, pixel for
// pixel and in the same colours.
#pragma once

#include <cstdint>
#include <string>

#include "engine/policy/policy_plan.h"

namespace kavrel::cli {

// `source` and `cleaned` are open descriptors (both stay open); `sourcePlan` is what the
// engine planned for the source, `plan` what was written. The error text is empty when the
// copy is sound.
std::string VerifyCleaned(int source, const PolicyResult& sourcePlan, const CleaningPlan& plan,
                          int cleaned, const Policy& policy);

}  // namespace kavrel::cli
