// The designed editions' cut (kavrel32's) as a policy: the header scan runs on the open
// source exactly as kavrel32 runs it, and its outcome becomes the policy's status. Its plan
// is DesignedPlan's; the segment list says which stretches the cut keeps.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/designed/scan_header.h"
#include "engine/policy/policy_plan.h"

namespace kavrel {

PolicyResult PlanDesignedCut(File& source, std::int64_t size);

// How an outcome of the header scan shows as a policy's status, and the problem text of a
// file the cut leaves alone (empty for the others).
PolicyStatus DesignedStatus(ScanOutcome outcome);
std::string_view DesignedProblem(ScanOutcome outcome);

}  // namespace kavrel
