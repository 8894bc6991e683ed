// Bad input: every fixture cut at every length, and every marker and length byte of its
// header set to every other value, goes through the scan and the cleaning of every edition.
// Each must end in one of the scan's outcomes — the one a plain step-by-step walk of the
// bytes gives — with the texts and counters of that outcome, the file left as it was unless
// it was cleaned, and a cleaned file exactly the normalised header plus the kept bytes.
// Crashes, hangs and leaks show up as such (the sanitizer build checks the leaks).
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>

#include "tests/reliability/clean_harness.h"
#include "tests/reliability/fixture_set.h"

namespace kavrel::reliability {
namespace {

// Gathers the outcomes of many files and the first few that went wrong.
class Tally {
 public:
  void Check(std::span<const std::uint8_t> file, const std::string& label) {
    const HarnessReport report = CheckEveryEdition(file);
    ++files_;
    runs_ += report.runs;
    ++outcomes_[std::string(OutcomeName(report.outcome))];
    if (report.ok()) return;
    ++failed_;
    if (failed_ <= 5) ADD_FAILURE() << label << "\n" << Describe(report);
  }

  int Files() const { return files_; }
  int Failed() const { return failed_; }

  std::string Text() const {
    std::string text = std::to_string(files_) + " files, " + std::to_string(runs_) +
                       " scans and cleanings; outcomes:";
    for (const auto& [outcome, count] : outcomes_) {
      text += " " + outcome + " " + std::to_string(count) + ",";
    }
    text.pop_back();
    return text;
  }

 private:
  int files_ = 0;
  int runs_ = 0;
  int failed_ = 0;
  std::map<std::string, int> outcomes_;
};

TEST(Fixtures, EachFixtureEndsAsItsLayoutSays) {
  const std::map<std::string, ScanOutcome> expected = {
      {"clean", ScanOutcome::kAlreadyClean},
      {"no_jfif_header", ScanOutcome::kHeaderNotFound},
      {"jfxx_extension_first", ScanOutcome::kNotJfif},
      {"tables_after_the_scan", ScanOutcome::kDataNotFound},
      {"photo_plain", ScanOutcome::kAlreadyClean},
      {"photo_without_jfif", ScanOutcome::kHeaderNotFound},
      {"photo_video_frame", ScanOutcome::kNotJfif},
  };
  const std::vector<Fixture> fixtures = ReliabilityFixtures();
  EXPECT_GE(fixtures.size(), 20u) << "the generated photos are missing";
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const HarnessReport report = CheckEveryEdition(fixture.bytes);
    EXPECT_TRUE(report.ok()) << Describe(report);
    const auto found = expected.find(fixture.name);
    EXPECT_EQ(OutcomeName(report.outcome),
              OutcomeName(found == expected.end() ? ScanOutcome::kCleanable : found->second));
  }
}

class Truncation : public ::testing::TestWithParam<Cuts> {};

TEST_P(Truncation, EveryLengthEndsInAnOutcomeOfTheScan) {
  const Cuts& cuts = GetParam();
  Tally tally;
  const std::span<const std::uint8_t> whole(cuts.fixture.bytes);
  for (std::size_t length = cuts.from; length < cuts.to; ++length) {
    tally.Check(whole.first(length), cuts.fixture.name + " cut to " + std::to_string(length));
  }
  EXPECT_EQ(tally.Failed(), 0);
  std::cout << "[ figures  ] truncations of " << cuts.name << ": " << tally.Text() << "\n";
  RecordProperty("truncations", tally.Files());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Truncation,
                         ::testing::ValuesIn(CutsOf(ReliabilityFixtures(), 8192)),
                         [](const auto& info) { return info.param.name; });

class BadInput : public ::testing::TestWithParam<Fixture> {};

TEST_P(BadInput, EveryValueOfEveryMarkerAndLengthByte) {
  const Fixture& fixture = GetParam();
  Tally tally;
  Bytes damaged = fixture.bytes;
  for (const std::size_t offset : MarkerAndLengthOffsets(fixture.bytes)) {
    const std::uint8_t original = fixture.bytes[offset];
    for (int value = 0; value < 256; ++value) {
      if (value == original) continue;
      damaged[offset] = static_cast<std::uint8_t>(value);
      tally.Check(damaged, fixture.name + " with byte " + std::to_string(offset) + " set to " +
                               std::to_string(value));
    }
    damaged[offset] = original;
  }
  EXPECT_EQ(tally.Failed(), 0);
  std::cout << "[ figures  ] corruptions of " << fixture.name << ": " << tally.Text() << "\n";
  RecordProperty("corruptions", tally.Files());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BadInput, ::testing::ValuesIn(ReliabilityFixtures()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavrel::reliability
