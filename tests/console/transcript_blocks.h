// The pieces console transcripts are made of, shared by the tests of both console programs:
// a file with a known amount to remove and the lines a cleaned or a clean file gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/jpeg_builder.h"

namespace kavrel::testing {

using Transcript = std::vector<std::string>;

Transcript Concat(Transcript first, const Transcript& second);

// A file whose first kept marker stands at keptAt (at least 24): keptAt - 20 bytes to remove.
Bytes FileKeptAt(int keptAt = 1254);

// The lines of a file cleaned with its first kept marker at keptAt.
Transcript CleanedBlock(const std::string& name, int keptAt = 1254);
// The lines of a file that is already clean.
Transcript AlreadyCleanBlock(const std::string& name);
// The empty line and the two summary lines.
Transcript Summary(int processed, int cleaned, int errors, std::int64_t bytes);

}  // namespace kavrel::testing
