// The command line as a table: what each line asks for, or why it is refused.
#include "cli/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kavrel::cli {
namespace {

using ::testing::HasSubstr;

// One refused command line. The rows fill the fields by position, and `name` becomes the end of
// the test's name, so it must be unique and hold only characters gtest accepts there.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* error;  // a part of the message
};

// ctest lists each row by its name.
void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// The reason is matched as a part of the message, so the wording around it may change without
// touching the table.
TEST_P(UsageErrorTest, IsRefusedWithItsReason) {
  const CommandLine line = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(line.action, Action::kUsageError);
  EXPECT_THAT(line.error, HasSubstr(GetParam().error));
}

// The rows pin the exact text blamed: `-jmany` must report the attached value `many`, `4x` is
// refused whole rather than read as 4, and `icc,,xmp` fails on the empty item between its two
// commas.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoPath", {}, "missing PATH"},
        UsageCase{"OnlyOptions", {"-r", "-n"}, "missing PATH"},
        UsageCase{"UnknownLong", {"--frobnicate", "a.jpg"}, "unrecognized option '--frobnicate'"},
        UsageCase{"UnknownShort", {"-x", "a.jpg"}, "invalid option -- 'x'"},
        UsageCase{"JobsMissing", {"a.jpg", "-j"}, "requires an argument -- 'j'"},
        UsageCase{"OutputMissing", {"a.jpg", "--output"}, "'--output' requires an argument"},
        UsageCase{"JobsZero", {"-j", "0", "a.jpg"}, "-j needs a number"},
        UsageCase{"JobsWord", {"-jmany", "a.jpg"}, "not 'many'"},
        UsageCase{"JobsTrailing", {"-j", "4x", "a.jpg"}, "not '4x'"},
        UsageCase{"UnknownKind", {"--keep=gps", "a.jpg"}, "unknown kind 'gps'"},
        UsageCase{"EmptyKindInList", {"--drop=icc,,xmp", "a.jpg"}, "unknown kind ''"},
        UsageCase{"DesignedWithKeep", {"--designed", "--keep=icc", "a.jpg"}, "--designed"},
        UsageCase{"BackupWithOutput", {"--backup", "-o", "out", "a.jpg"}, "exclude each other"},
        UsageCase{"BackupSuffixWithSlash", {"--backup=x/y", "a.jpg"}, "without '/'"},
        UsageCase{"BackupSuffixEmpty", {"--backup=", "a.jpg"}, "non-empty"}),
    [](const auto& info) { return info.param.name; });

// In `-rnj3` the letters r and n are flags and j takes the rest, 3, as its value. After `--` even
// `-c.jpg` is a path, and paths from before, between and after the options keep their order.
TEST(CommandLineTest, ShortOptionsBundleAndMixWithOperands) {
  const CommandLine line = ParseCommandLine({"a.jpg", "-rnj3", "b", "--", "-c.jpg"});
  ASSERT_EQ(line.action, Action::kClean) << line.error;
  EXPECT_TRUE(line.options.recursive);
  EXPECT_TRUE(line.options.dryRun);
  EXPECT_EQ(line.options.jobs, 3);
  EXPECT_EQ(line.options.paths, (std::vector<std::string>{"a.jpg", "b", "-c.jpg"}));
}

// An abbreviation must single out one option: `--dry` is enough because `--drop` parts from it at
// the fourth letter, and `--verif` parts from `--version` in the same way.
TEST(CommandLineTest, LongOptionsMayBeAbbreviatedAndTakeValuesBothWays) {
  const CommandLine line =
      ParseCommandLine({"--dry", "--jobs", "2", "--output=out", "--verif", "x.jpg"});
  ASSERT_EQ(line.action, Action::kClean) << line.error;
  EXPECT_TRUE(line.options.dryRun);
  EXPECT_TRUE(line.options.verify);
  EXPECT_EQ(line.options.jobs, 2);
  EXPECT_EQ(line.options.outputFolder, "out");
}

TEST(CommandLineTest, BackupSuffixIsOptionalAndOnlyAttachedWithEquals) {
  CommandLine line = ParseCommandLine({"--backup", "x.jpg"});
  ASSERT_EQ(line.action, Action::kClean);
  // A bare `--backup` means the suffix `~`, while no option at all leaves the optional empty, so
  // callers can tell "no backup" from "the default backup".
  EXPECT_EQ(line.options.backupSuffix, std::optional<std::string>("~"));
  EXPECT_EQ(line.options.paths, std::vector<std::string>{"x.jpg"});  // no suffix taken from it
  line = ParseCommandLine({"--backup=.orig", "x.jpg"});
  EXPECT_EQ(line.options.backupSuffix, std::optional<std::string>(".orig"));
  EXPECT_FALSE(ParseCommandLine({"x.jpg"}).options.backupSuffix.has_value());
}

// The policy each --keep/--drop line gives, applied in order, against the default.
TEST(CommandLineTest, KeepAndDropApplyInOrder) {
  const Policy defaults;
  EXPECT_TRUE(defaults.icc);
  EXPECT_TRUE(defaults.orientation);
  EXPECT_FALSE(defaults.exif);

  // Dropping all also clears icc and orientation, which are on by default; the later keep then
  // brings back icc and xmp only. In the other order nothing would be left on.
  Policy policy = ParseCommandLine({"--drop=all", "--keep=icc,xmp", "a"}).options.policy;
  EXPECT_TRUE(policy.icc);
  EXPECT_TRUE(policy.xmp);
  EXPECT_FALSE(policy.orientation);
  EXPECT_FALSE(policy.trailer);

  policy = ParseCommandLine({"--keep=all", "--drop=trailer", "a"}).options.policy;
  EXPECT_TRUE(policy.exif);
  EXPECT_TRUE(policy.iptc);
  EXPECT_TRUE(policy.comment);
  EXPECT_TRUE(policy.thumbnail);
  EXPECT_FALSE(policy.trailer);
  // `--keep=all` covers the kinds of metadata but not `designed`, which has its own option.
  EXPECT_FALSE(policy.designed);

  EXPECT_TRUE(ParseCommandLine({"--designed", "a"}).options.policy.designed);
}

// `--frobnicate` alone is a usage error, as the table shows, but after `--help` it no longer
// counts.
TEST(CommandLineTest, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_EQ(ParseCommandLine({"--help", "--frobnicate"}).action, Action::kShowHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::kShowVersion);
  // A parse after a refused one starts afresh.
  EXPECT_EQ(ParseCommandLine({"-x"}).action, Action::kUsageError);
  EXPECT_EQ(ParseCommandLine({"a.jpg"}).action, Action::kClean);
}

// The list is written by hand, so a new long option has to be added here as well as to the help
// text.
TEST(CommandLineTest, HelpNamesEveryLongOption) {
  const std::string help = HelpText();
  for (const char* option : {"--recursive", "--dry-run", "--json", "--verify", "--keep=LIST",
                             "--drop=LIST", "--designed", "--backup[=SUFFIX]", "--output=DIR",
                             "--break-hardlinks", "--no-sync", "--jobs=N", "--help", "--version"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  // Plain LF lines that fit a terminal of 80 columns.
  EXPECT_EQ(help.find('\r'), std::string::npos);
  // `start` is the first character of a line and `end` its newline, so `end - start` is the length
  // without the newline: 80 passes and 81 fails.
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    EXPECT_LE(end - start, 80U) << help.substr(start, end - start);
  }
}

}  // namespace
}  // namespace kavrel::cli
