// kavrel on standard input and standard output: `kavrel -` cleans what comes in on standard
// input and writes the cleaned file to standard output; `kavrel -o - FILE` writes one named
// file's cleaned copy there and leaves the file as it is. `-n` and `--json` report as for
// files. The cleaning is libkavrel's: a stream is read to its end without seeking (beyond a
// few MiB into an unnamed temporary file, so memory stays bounded) and nothing is written to
// standard output unless all of it was read and found sound.
#pragma once

#include <string>

#include "cli/options.h"

namespace kavrel::cli {

// The operand that names standard input, and the -o that names standard output.
inline constexpr const char* kStandardStream = "-";

// Whether the command line asks for standard input or standard output.
bool UsesStandardStreams(const Options& options);

// What is wrong with a command line that uses them (more than one path with -o -, "-" beside
// other paths, -r, --backup, --verify); empty when nothing is.
std::string StreamUsageError(const Options& options);

// Runs such a command line (StreamUsageError empty); returns the exit status.
int RunStreamClean(const Options& options);

}  // namespace kavrel::cli
