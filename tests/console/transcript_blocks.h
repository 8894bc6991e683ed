// The pieces console transcripts are made of, shared by the tests of both console programs:
// a file with a known amount to remove and the lines a cleaned or a clean file gives.
#pragma once

#include <cstdint>
#include <filesystem>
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

// KAVREL's banner (title, copyright notice, empty line) and usage text, as the emulated
// edition and KAVREL.COM both print them.
Transcript KavrelDosBanner();
Transcript KavrelDosUsage();
// A run of KAVREL with one mask: banner, search line, the files' blocks, summary.
Transcript KavrelDosBatch(const std::string& mask, const std::vector<Transcript>& blocks,
                          const Transcript& summary);

// a.jpg to f.jpg in `folder`: a clean file, then one for each way a file fails (read-only,
// not a JPEG, a marker chain running past the end, no JFIF header, empty).
void WriteOneFileOfEachFailure(const std::filesystem::path& folder);
// The lines KAVREL gives for b.jpg to f.jpg of those.
Transcript KavrelDosFailureBlocks();

}  // namespace kavrel::testing
