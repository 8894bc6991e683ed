// Cleaning by policy on bad input: every fixture whole, cut at every length, and with every
// marker and length byte of its chain (and every FF of its scans with the byte after it) set
// to every other value, through the policy harness; and the fuzzer's kept files. Each must
// give a plan that keeps what the policy keeps and the image byte for byte, or be left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "tests/reliability/fixture_set.h"
#include "tests/reliability/policy_fixtures.h"
#include "tests/reliability/policy_harness.h"

namespace kavrel::reliability {
namespace {

std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> fixtures = ReliabilityFixtures();
  for (Fixture& fixture : PolicyFixtures()) fixtures.push_back(std::move(fixture));
  return fixtures;
}

// Counts the files checked and reports the first few that went wrong.
class Failures {
 public:
  void Check(std::span<const std::uint8_t> file, const std::string& label) {
    const HarnessReport report = CheckEveryPolicy(file);
    ++files_;
    if (report.ok()) return;
    if (++failed_ <= 5) ADD_FAILURE() << label << "\n" << Describe(report);
  }
  int Files() const { return files_; }
  int Failed() const { return failed_; }

 private:
  int files_ = 0;
  int failed_ = 0;
};

TEST(PolicyFixtures, EveryFixtureBehavesUnderEveryPolicy) {
  const std::vector<Fixture> fixtures = AllFixtures();
  EXPECT_GE(PolicyFixtures().size(), 9u) << "the generated photos are missing";
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const HarnessReport report = CheckEveryPolicy(fixture.bytes);
    EXPECT_TRUE(report.ok()) << Describe(report);
  }
}

TEST(PolicyFixtures, ThePolicyFixturesAreCleanedNotLeftAlone) {
  for (const Fixture& fixture : PolicyFixtures()) {
    SCOPED_TRACE(fixture.name);
    const PolicyResult result = PlanWithPolicy(fixture.bytes, Policy{});
    EXPECT_EQ(result.status, PolicyStatus::kCleanable) << result.problem;
  }
}

class PolicyTruncation : public ::testing::TestWithParam<Cuts> {};

TEST_P(PolicyTruncation, EveryLengthIsPlannedOrLeftAlone) {
  const Cuts& share = GetParam();
  Failures failures;
  const std::span<const std::uint8_t> whole(share.fixture.bytes);
  for (std::size_t length = share.from; length < share.to; ++length) {
    failures.Check(whole.first(length), share.fixture.name + " cut to " + std::to_string(length));
  }
  EXPECT_EQ(failures.Failed(), 0);
  RecordProperty("truncations", failures.Files());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PolicyTruncation,
                         ::testing::ValuesIn(CutsOf(AllFixtures(), 4096)),
                         [](const auto& info) { return info.param.name; });

// The header's marker and length bytes, and every FF in the file with the byte after it:
// the markers of the scans, stuffed bytes, restart markers, EOI, the trailer's own.
std::vector<std::size_t> DamagedOffsets(const Bytes& file) {
  std::set<std::size_t> offsets;
  for (const std::size_t offset : MarkerAndLengthOffsets(file)) offsets.insert(offset);
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF) offsets.insert({i, i + 1});
  }
  return {offsets.begin(), offsets.end()};
}

class PolicyBadInput : public ::testing::TestWithParam<Fixture> {};

TEST_P(PolicyBadInput, EveryValueOfEveryMarkerByte) {
  const Fixture& fixture = GetParam();
  Failures failures;
  Bytes damaged = fixture.bytes;
  for (const std::size_t offset : DamagedOffsets(fixture.bytes)) {
    const std::uint8_t original = fixture.bytes[offset];
    for (int value = 0; value < 256; ++value) {
      if (value == original) continue;
      damaged[offset] = static_cast<std::uint8_t>(value);
      failures.Check(damaged, fixture.name + " with byte " + std::to_string(offset) + " set to " +
                                  std::to_string(value));
    }
    damaged[offset] = original;
  }
  EXPECT_EQ(failures.Failed(), 0);
  std::cout << "[ figures  ] corruptions of " << fixture.name << ": " << failures.Files()
            << " files\n";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PolicyBadInput, ::testing::ValuesIn(AllFixtures()),
                         [](const auto& info) { return info.param.name; });

TEST(PolicyFuzzRegressions, EveryKeptFileBehavesUnderEveryPolicy) {
  const std::filesystem::path folder = KAVREL_FUZZ_REGRESSIONS;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  Failures failures;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    failures.Check(file, entry.path().filename().string());
  }
  EXPECT_GT(failures.Files(), 0);
  EXPECT_EQ(failures.Failed(), 0);
}

}  // namespace
}  // namespace kavrel::reliability
