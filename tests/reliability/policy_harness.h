// Runs one file's bytes through cleaning by policy, under a handful of policies, and checks
// what every plan must be whatever the file holds:
// - no crash, no read outside the file; every copied piece inside the source;
// - a file left alone (not a JPEG, broken) gets no plan, a broken one a problem text;
// - the stretches listed cover the file in order;
// - the cleaned file starts with the JFIF header, its own marker walk is complete and finds
//   in it exactly the kept segments of each kind, byte for byte (the image's above all), the
//   orientation segment when one is written, an MPF index that still finds its images; and
//   cleaning it again by the same policy finds it already clean;
// - reading the file through small blocks plans exactly what reading it in memory does;
// - the designed policy gives the designed scan's outcome and, for a file it cleans, exactly
//   DesignedPlan and the model's cleaned file.
//
// The fuzz target feeds it made-up files; the policy sweep feeds it the fixtures, cut and
// damaged. An empty list of problems means every policy behaved.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/policy/policy_plan.h"
#include "tests/reliability/clean_harness.h"

namespace kavrel::reliability {

struct NamedPolicy {
  std::string name;
  Policy policy;
};

// The default, everything kept, everything dropped, and mixtures between; the designed cut.
std::vector<NamedPolicy> CheckedPolicies();

HarnessReport CheckEveryPolicy(std::span<const std::uint8_t> file);

// The bytes of the file's stretches of `kind` (SOI left out of the image's), in file order,
// joined: what must reach the cleaned file unchanged.
Bytes StretchBytes(std::span<const std::uint8_t> file, const std::vector<PlannedSegment>& segments,
                   SegmentKind kind, bool keptOnly);

}  // namespace kavrel::reliability
