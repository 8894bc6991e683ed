// Fixtures for cleaning by policy beside the reliability fixtures: what stands after the
// image (MPF second images, a motion photo's video), orientations in both byte orders, ICC
// profiles in chunks, restart markers and fill bytes, progressive scans, and generated
// camera photos with all of it. They are cut and damaged by the policy sweep and seed the
// fuzzer.
#pragma once

#include <vector>

#include "tests/reliability/fixture_set.h"

namespace kavrel::reliability {

// Built fresh on every call; the same bytes every time.
std::vector<Fixture> PolicyFixtures();

}  // namespace kavrel::reliability
