// The policy planner on a reader the caller sets up, so that tests can read a file through
// blocks of any size. PlanWithPolicy is this on a reader of the default block size, or the
// designed cut.
#pragma once

#include <cstdint>

#include "engine/policy/block_reader.h"
#include "engine/policy/policy_plan.h"

namespace kavrel {

// Plans by `policy` (its `designed` field is not looked at) the file `reader` reads, whose
// size was given as `size`.
PolicyResult PlanFromReader(BlockReader& reader, std::int64_t size, const Policy& policy);

}  // namespace kavrel
