// The files the fuzzer found worth keeping (past crashes and odd files) and the fuzzer's
// seeds, each through the scan and the cleaning of every edition, checked as the fuzz target
// checks them. The fuzzer itself needs clang; these run in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/reliability/clean_harness.h"
#include "tests/reliability/fixture_set.h"

namespace kavrel::reliability {
namespace {

Bytes ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, EveryKeptFileBehavesInEveryEdition) {
  const std::filesystem::path folder = KAVREL_FUZZ_REGRESSIONS;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const HarnessReport report = CheckEveryEdition(ReadWhole(entry.path()));
    EXPECT_TRUE(report.ok()) << Describe(report);
    ++files;
  }
  EXPECT_GT(files, 0) << "no kept files in " << folder;
  RecordProperty("files", files);
}

TEST(FuzzRegressions, EverySeedBehavesInEveryEdition) {
  for (const Fixture& fixture : ReliabilityFixtures()) {
    const HarnessReport report = CheckEveryEdition(fixture.bytes);
    EXPECT_TRUE(report.ok()) << fixture.name << "\n" << Describe(report);
  }
}

}  // namespace
}  // namespace kavrel::reliability
