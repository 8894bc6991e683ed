// Runs a console program as a user would: in a working folder, with arguments, capturing
// its standard output byte for byte and its exit code.
//
// The program under test and an optional launcher (for instance an emulator that runs a
// Windows build) come from the environment, so the same transcript tests serve every build:
//   KAVREL_TEST_PROGRAM   path of the program
//   KAVREL_TEST_LAUNCHER  command put before it, split at blanks (may be empty)
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavrel::testing {

struct ProgramRun {
  std::string output;
  int exitCode = -1;
};

// The program named by KAVREL_TEST_PROGRAM, or `fallback` when that is not set.
std::string ProgramUnderTest(const std::string& fallback);

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingFolder);

// Joins lines, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace kavrel::testing
