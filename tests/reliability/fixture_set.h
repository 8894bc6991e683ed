// The files the reliability tests cut, damage and feed to the fuzzer as seeds: one small
// fixture for each way a header can be laid out, and a few generated photos with the
// metadata cameras and editors write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/clean_harness.h"

namespace kavrel::reliability {

struct Fixture {
  std::string name;  // also its file name among the fuzzer's seeds, with ".jpg"
  Bytes bytes;
};

// Tests name a fixture by its name alone.
void PrintTo(const Fixture& fixture, std::ostream* out);

// Built fresh on every call; the same bytes every time.
std::vector<Fixture> ReliabilityFixtures();

// The lengths to cut a fixture to, a share of them at a time: a long fixture's cuts are
// spread over several tests so that they run side by side.
struct Cuts {
  Fixture fixture;
  std::size_t from = 0;
  std::size_t to = 0;  // exclusive
  std::string name;    // the fixture's, with where the share starts when there are several
};

void PrintTo(const Cuts& cuts, std::ostream* out);

// Every length of every fixture, in shares of `share` lengths.
std::vector<Cuts> CutsOf(const std::vector<Fixture>& fixtures, std::size_t share);

// Where the marker and length bytes of a file's segments lie, as a walk over the file's
// segment chain from SOI finds them (up to the first start-of-scan, or where the chain breaks).
std::vector<std::size_t> MarkerAndLengthOffsets(const Bytes& file);

}  // namespace kavrel::reliability
