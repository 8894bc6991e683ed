// What the Wine tests of kavrel32.exe share: a fresh folder per test, kavrel32.exe and the
// probe run in it, and the fixed lines of a transcript.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/console/transcript_blocks.h"
#include "tests/support/temp_folder.h"
#include "tests/win32/wine_process.h"

namespace kavrel::testing {

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Kavrel32Program().empty()) << "KAVREL_TEST_PROGRAM names no kavrel32.exe";
    ASSERT_FALSE(ProbeProgram().empty()) << "KAVREL_TEST_PROBE names no win32_probe.exe";
  }

  // Runs kavrel32.exe in `folder` (the test's folder when empty); it exits with 0 always.
  ChildEnd Kavrel32(const std::vector<std::string>& arguments, const ChildOptions& options = {},
                    const std::filesystem::path& folder = {}) {
    ChildEnd end =
        RunChild(Kavrel32Program(), arguments, folder.empty() ? folder_.Path() : folder, options);
    EXPECT_EQ(end.exitCode, 0) << "kavrel32 exits with 0 on every path";
    return end;
  }

  // The probe's one-line answer.
  std::string Probe(const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder = {}) {
    Child probe(ProbeProgram(), arguments, folder.empty() ? folder_.Path() : folder);
    std::string line = probe.ReadLine();
    probe.Wait();
    return line;
  }

  TempFolder folder_;
};

// A drive letter mapped in the prefix's dosdevices to a folder of the test's own. Each test
// takes a letter of its own: the tests run at the same time in one prefix.
class MappedDrive {
 public:
  MappedDrive(char letter, const std::filesystem::path& target) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr) throw std::runtime_error("WINEPREFIX is not set");
    link_ = std::filesystem::path(prefix) / "dosdevices" / (std::string(1, letter) + ":");
    std::filesystem::remove(link_);
    std::filesystem::create_directory_symlink(target, link_);
  }
  ~MappedDrive() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
  }
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;

 private:
  std::filesystem::path link_;
};

// The banner, the search line ending in "OK", and what follows it.
inline Transcript Kavrel32Transcript(const std::string& mask, const Transcript& rest) {
  return Concat({"KAVREL32 - Kavrel v1.9/W32Console",
                 "Copyright (C) the Kavrel contributors. Free to use and to pass on.", "",
                 "Locating file(s) " + mask + "...OK"},
                rest);
}

}  // namespace kavrel::testing
